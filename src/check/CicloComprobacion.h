#pragma once
// @short One check of every active account: read, judge, delete spam, record, notify.

#include "check/InterfazComprobacion.h"
#include "check/RegistrosCorreo.h"
#include "spam/EvaluacionSpam.h"

#include <QList>

#include <optional>

class SesionCorreo;

class CicloComprobacion {
public:
    CicloComprobacion(InterfazComprobacion& ventana, SesionCorreo& sesion);

    // Runs one check. A request while a check runs (a timer tick or Ctrl+M reaching
    // the window while the check lets messages run) is ignored and returns false.
    // A check the user asked for reports a database it cannot use in a box; a timer
    // check never waits on a box and says it in the status bar and the info line.
    bool actComprobarEMailExecute(bool pedidaPorUsuario = true);
    bool enCurso() const { return enCurso_; }
    // Messages in a row the server refuses to hand over (TOP and RETR) before the account
    // is left: a server that refuses them all would otherwise leave a row per number.
    static constexpr int negativasSeguidasMaximas = 3;
    // The last check stopped because the database could not be used.
    bool falloBaseDatos() const { return falloBaseDatos_; }
    // Why the last check stopped before its end (the database, or anything else); empty
    // when it ended normally or was cancelled.
    const QString& motivoFallo() const { return motivoFallo_; }
    // Messages read by the last check.
    int leidos() const { return leidos_; }

private:
    enum class Fin { Normal, Cancelada };
    Fin comprobar();
    Fin comprobarCuenta(const TCuentaCorreo& cuenta);
    // Judges and records one message read whole, then deletes it when it is spam to delete.
    // False when the account can go no further (session lost, deletion refused).
    bool tratarMensaje(const TCuentaCorreo& cuenta, const TDatosEmail& leido, bool confiar);
    // The record of a message left unread: its reading failed at too many checks.
    TDatosEmail mensajeIlegible(qint64 numero, const TCuentaCorreo& cuenta, int intentos);
    // Ends the account's session: QUIT, and only on its +OK the deletions asked in it
    // count and their rows say so. Without it, nothing was deleted.
    void terminarSesionCuenta(const TCuentaCorreo& cuenta);
    struct BorradoPendiente {
        qint64 idauto; // its row of recibidos
        QString id;    // its identifier, for the history row
    };
    void confirmarBorrados(const QList<BorradoPendiente>& pendientes);
    // An account read whole: what it no longer holds is forgotten.
    void olvidarAvisados(const TCuentaCorreo& cuenta);
    void sesionPerdida(const TCuentaCorreo& cuenta);
    void cuentaFallida(const TCuentaCorreo& cuenta, const QString& motivo, const QString& textoLog);
    QString textoInfo() const;
    void cancelar();
    void terminar();

    InterfazComprobacion& ventana_;
    SesionCorreo& sesion_;
    bool enCurso_ = false;

    int leidos_ = 0;
    int spam_ = 0;
    int eliminadosTotal_ = 0;
    int eliminadosCuenta_ = 0;
    QString motivoCuenta_;
    // DELE accepted in the account's open session, not final yet.
    QList<BorradoPendiente> pendientes_;
    // The criteria as the running check read them.
    std::optional<CriteriosRetenidos> criterios_;
    bool falloBaseDatos_ = false;
    QString motivoFallo_;
    // When this check began (milliseconds), the mark of the messages it saw; and the new ones.
    qint64 marcaAvisos_ = 0;
    QList<MensajeNuevo> nuevos_;
};

// The active accounts, in database order.
QList<TCuentaCorreo> leerCuentasActivas();
// True when the server is marked "Confiar en todas las cuentas de este servidor".
bool servidorDeConfianza(const QString& pop3);
