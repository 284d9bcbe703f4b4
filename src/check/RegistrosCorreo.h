#pragma once
// @short Writing what a check learnt about one message: the current list and the history.

#include "core/TDatosEmail.h"

#include <QString>

class LoteSentencias;

// The account being checked, as a check reads it from `cuentas`.
struct TCuentaCorreo {
    QString EMAIL;
    QString POP3;
    QString USUARIO;
    QString CONTRASENA;
};

// The judgement that goes with a message when it is recorded.
struct TVeredicto {
    bool spam = false;
    QString tipoRegla;
    bool eliminado = false;
};

// One row of `recibidos`; a failure is logged and the check goes on. Returns the
// row's IDAUTO, or 0 when it could not be written. escrita, when given, receives the row
// as written (texts cut to their columns, times to the second, IDAUTO included), so the
// grid can show it without reading it back.
qint64 guardarEmailRecibido(const TDatosEmail& datos, const TVeredicto& veredicto, const TCuentaCorreo& cuenta,
    QVariantMap* escrita = nullptr);
// The same as a step of the message's batch: idauto (0 on failure) and escrita get their
// values when it runs; the caller's objects must outlive the batch's run.
void anadirEmailRecibido(LoteSentencias& lote, const TDatosEmail& datos, const TVeredicto& veredicto, const TCuentaCorreo& cuenta,
    qint64& idauto, QVariantMap* escrita = nullptr);
// One history row per message identifier, kept by the database: old duplicates are folded
// into their first row (a deletion any of them recorded stays recorded) and the unique key
// is added, once per connection. Raises ErrorBaseDatos.
void asegurarClaveHistorico();
// Inserts or overwrites the message's row of `historico`. Write failures are logged and
// give false; a failing look-up reaches the caller.
bool guardarEnHistorico(const TDatosEmail& datos, const TVeredicto& veredicto, const TCuentaCorreo& cuenta);
// The same as a step of the message's batch once asegurarClaveHistorico() has run on this
// connection (guardado says how it went); before, it is written at once.
void anadirEnHistorico(
    LoteSentencias& lote, const TDatosEmail& datos, const TVeredicto& veredicto, const TCuentaCorreo& cuenta, bool& guardado);
// The two history writers guardarEnHistorico chooses between.
bool insertarHistorico(const TDatosEmail& datos, const TVeredicto& veredicto, const TCuentaCorreo& cuenta);
bool actualizarHistorico(const TDatosEmail& datos, const TVeredicto& veredicto, const TCuentaCorreo& cuenta);
// Once the server has confirmed a deletion: the row of recibidos (by IDAUTO) and the
// message's history row (by identifier) say so. Returns the rows of recibidos changed.
int marcarEliminado(qint64 idauto, const QString& id, const QDateTime& fecha);

// The grid's rows with their score column (PUNTUACION), or the rows alone when the
// score's tables cannot be had.
QString sentenciaRecibidos();

// A message record from a row of recibidos (values by column name).
TDatosEmail datosDeRecibido(const QVariantMap& fila);
