#pragma once
// @short Pipelining: commands sent ahead of their turn and answers read before they were asked for.

#include "check/RespuestaPOP3.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>

#include <functional>
#include <optional>

// Answers come in the order of the commands, so reading the answer to one command
// first reads (and keeps) those of the commands sent before it.
class ColaCanalizada {
public:
    // leer: reads the whole answer to a command already sent. vigente: the session
    // still stands (a read past its limit drops it without raising).
    ColaCanalizada(std::function<RespuestaPOP3(const QByteArray& orden)> leer, std::function<bool()> vigente);

    // No answer is owed to a command sent ahead.
    bool sinPendientes() const { return enCamino_.isEmpty(); }
    // Records as on their way the commands not already on their way nor answered, and
    // returns them as they are to be sent.
    QByteArray encolar(const QByteArrayList& ordenes);
    // Reads the answers of every command on its way and keeps them.
    void apartarTodas();
    // The answer to orden, kept aside or read now after those before it; none when
    // orden was not sent ahead (or the session dropped before its answer).
    std::optional<RespuestaPOP3> tomar(const QByteArray& orden);
    // What was read ahead of a deleted message no longer stands.
    void olvidarMensaje(qint64 numero);
    void vaciar();

private:
    std::function<RespuestaPOP3(const QByteArray&)> leer_;
    std::function<bool()> vigente_;
    // Commands sent ahead whose answers are not read yet, oldest first.
    QByteArrayList enCamino_;
    // Answers read before they were asked for, by command line.
    QHash<QByteArray, RespuestaPOP3> apartadas_;
};
