#pragma once
// @short One check of every active account: read, judge, delete spam, record, notify.

#include "check/InterfazComprobacion.h"
#include "check/RegistrosCorreo.h"

#include <QList>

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
    // The last check stopped because the database could not be used.
    bool falloBaseDatos() const { return falloBaseDatos_; }
    // Messages read by the last check.
    int leidos() const { return leidos_; }

private:
    enum class Fin { Normal, Cancelada };
    Fin comprobar();
    Fin comprobarCuenta(const TCuentaCorreo& cuenta);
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
    bool falloBaseDatos_ = false;
};

// The active accounts, in database order.
QList<TCuentaCorreo> leerCuentasActivas();
// True when the server is marked "Confiar en todas las cuentas de este servidor".
bool servidorDeConfianza(const QString& pop3);
