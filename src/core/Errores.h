#pragma once
// @short The program's own error types: readable class names for the event log.

#include <QString>
#include <exception>
#include <string>

// Base of every error the program raises itself. nombreClase() is what the
// event-log texts show as "class name".
class ErrorVelmoran : public std::exception {
public:
    explicit ErrorVelmoran(QString mensaje) : mensaje_(std::move(mensaje)), utf8_(mensaje_.toStdString()) {}
    const QString& mensaje() const noexcept { return mensaje_; }
    virtual QString nombreClase() const { return QStringLiteral("ErrorVelmoran"); }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString mensaje_;
    std::string utf8_;
};

#define VELMORAN_ERROR(Nombre, Base)                                                   \
    class Nombre : public Base {                                                       \
    public:                                                                            \
        using Base::Base;                                                              \
        QString nombreClase() const override { return QStringLiteral(#Nombre); }       \
    };

// A text that is not a number or a date.
VELMORAN_ERROR(ErrorConversion, ErrorVelmoran)
// The settings file could not be written.
VELMORAN_ERROR(ErrorFicheroIni, ErrorVelmoran)
// Anything the database or its driver refused.
VELMORAN_ERROR(ErrorBaseDatos, ErrorVelmoran)
// A database driver that this installation lacks.
VELMORAN_ERROR(ErrorControladorBD, ErrorBaseDatos)
// Network: connection refused, dropped or a negative server answer.
VELMORAN_ERROR(ErrorConexion, ErrorVelmoran)
// A network wait that ran out of time.
VELMORAN_ERROR(ErrorTiempoAgotado, ErrorConexion)
// A server answer that breaks the protocol or says no.
VELMORAN_ERROR(ErrorProtocolo, ErrorConexion)
// An answer past what the client keeps of it (a line, a message): the session is
// dropped, since the rest of the answer is still on its way.
VELMORAN_ERROR(ErrorRespuestaExcesiva, ErrorProtocolo)
// The message a row names is no longer on its server as it was judged (gone, changed, or
// not to be told apart from another).
VELMORAN_ERROR(ErrorMensajeNoHallado, ErrorVelmoran)
// The user stopped the work while it waited (a check's "Cancelar"); not a failure.
VELMORAN_ERROR(ErrorCancelado, ErrorVelmoran)
// A fault of the program itself (an action name that does not exist).
VELMORAN_ERROR(ErrorPrograma, ErrorVelmoran)
// A file that could not be read or written.
VELMORAN_ERROR(ErrorFichero, ErrorVelmoran)

// Class name of any exception, for log texts ("class : message").
QString nombreClase(const std::exception& e);
// Message of any exception.
QString mensajeError(const std::exception& e);
// "class : message", the form every caught failure is logged in.
QString textoError(const std::exception& e);
