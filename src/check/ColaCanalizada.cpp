/*
 * Keeps pipelined POP3 commands in order. encolar records lines that are not already pending or
 * answered, and builds the bytes to send. tomar and apartarTodas drain enCamino_ from the front
 * through leer_, parking each answer read before its turn in apartadas_, keyed by its command
 * line. vigente_ is checked before each read and before parking, so a dropped session stops the
 * draining.
 */
#include "check/ColaCanalizada.h"

ColaCanalizada::ColaCanalizada(std::function<RespuestaPOP3(const QByteArray& orden)> leer, std::function<bool()> vigente)
    : leer_(std::move(leer))
    , vigente_(std::move(vigente))
{
}

QByteArray ColaCanalizada::encolar(const QByteArrayList& ordenes)
{
    QByteArray envio;
    for (const QByteArray& l : ordenes) {
        // A repeated line is skipped, so each distinct line is owed one answer; e.g. {"RETR
        // 3","RETR 3"} yields "RETR 3\r\n" once.
        if (enCamino_.contains(l) || apartadas_.contains(l))
            continue;
        enCamino_ << l;
        envio += l + "\r\n";
    }
    return envio;
}

void ColaCanalizada::apartarTodas()
{
    while (!enCamino_.isEmpty() && vigente_()) {
        const QByteArray linea = enCamino_.takeFirst();
        RespuestaPOP3 r = leer_(linea);
        if (vigente_())
            apartadas_.insert(linea, std::move(r));
    }
    enCamino_.clear();
}

std::optional<RespuestaPOP3> ColaCanalizada::tomar(const QByteArray& orden)
{
    if (const auto it = apartadas_.find(orden); it != apartadas_.end()) {
        RespuestaPOP3 r = std::move(*it);
        apartadas_.erase(it);
        return r;
    }
    while (!enCamino_.isEmpty() && vigente_()) {
        const QByteArray siguiente = enCamino_.takeFirst();
        RespuestaPOP3 r = leer_(siguiente);
        if (siguiente == orden)
            return r;
        if (vigente_())
            apartadas_.insert(siguiente, std::move(r));
    }
    return std::nullopt;
}

void ColaCanalizada::olvidarMensaje(qint64 numero)
{
    const QByteArray n = QByteArray::number(numero);
    for (auto it = apartadas_.begin(); it != apartadas_.end();) {
        const QByteArray& l = it.key();
        // LIST and RETR must match exactly and TOP matches by prefix with a trailing space, so
        // forgetting message 1 drops "TOP 1 0" but keeps "TOP 12 0".
        if (l == "LIST " + n || l == "RETR " + n || l.startsWith("TOP " + n + " "))
            it = apartadas_.erase(it);
        else
            ++it;
    }
}

void ColaCanalizada::vaciar()
{
    enCamino_.clear();
    apartadas_.clear();
}
