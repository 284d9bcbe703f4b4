/*
 * Begins a transaction on md's connection when constructed, or joins the one already open, and
 * rolls it back when destroyed unless confirmar() committed it. Open transactions form a chain
 * through abierta and anterior_, so they must be destroyed in reverse order of construction. Log
 * rows noted while one is open are written again after a rollback.
 */
#include "db/Transaccion.h"

#include "core/Errores.h"
#include "db/LoteSentencias.h"
#include "db/RegistroSucesos.h"
#include "db/Tmd.h"

#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

#include <utility>

namespace {

Transaccion* abierta = nullptr;

QSqlDatabase conexion()
{
    if (!md)
        throw ErrorBaseDatos(QStringLiteral("No hay conexión con la base de datos"));
    return md->bd();
}

} // namespace

Transaccion::Transaccion(Alcance alcance)
    : bd_(conexion())
{
    if (alcance == Alcance::LaAbiertaSiHay && enCurso()) {
        propia_ = false;
        return;
    }
    datos_ = md;
    // bd_.transaction() is tried only when iniciarTransaccionDiferida() returns false; if both
    // fail, the constructor throws.
    if (!datos_->iniciarTransaccionDiferida() && !bd_.transaction())
        throw ErrorBaseDatos(textoFallo(QStringLiteral("No se puede iniciar la transacción")));
    anterior_ = std::exchange(abierta, this);
}

Transaccion::~Transaccion()
{
    if (!propia_)
        return;
    abierta = anterior_;
    if (confirmada_)
        return;
    // A pending start is dropped only on the same data module it was begun on; otherwise the
    // stored connection is rolled back.
    if (datos_ == md && datos_->inicioPendiente())
        datos_->descartarInicioPendiente();
    else
        bd_.rollback();
    // These rows are written after the rollback so they are not undone with it; a commit clears
    // them.
    for (const Suceso& s : std::as_const(sucesos_))
        insertarSuceso(s.tipo, s.texto, s.fecha);
}

void Transaccion::confirmar()
{
    if (!propia_)
        return;
    if (datos_ == md && datos_->inicioPendiente())
        datos_->descartarInicioPendiente(); // nothing was written in it
    else if (!bd_.commit())
        throw ErrorBaseDatos(textoFallo(QStringLiteral("No se pueden guardar los cambios")));
    confirmada_ = true;
    sucesos_.clear();
}

void Transaccion::confirmar(LoteSentencias& lote)
{
    if (!propia_) {
        lote.ejecutar();
        return;
    }
    try {
        // When the batch does not commit, the plain confirmar() commits instead.
        if (lote.ejecutar(QStringLiteral("COMMIT"))) {
            confirmada_ = true;
            sucesos_.clear();
            return;
        }
    } catch (const LoteSentencias::ErrorConfirmacion& e) {
        throw ErrorBaseDatos(QStringLiteral("No se pueden guardar los cambios: ") + e.mensaje());
    }
    confirmar();
}

void Transaccion::anotarSuceso(const QString& tipo, const QString& texto, const QDateTime& fecha)
{
    // Only the innermost open transaction keeps the row; with none open, nothing is kept.
    if (abierta && !abierta->confirmada_)
        abierta->sucesos_ << Suceso{tipo, texto, fecha};
}

bool Transaccion::enCurso()
{
    if (!md || !md->conectado())
        return false;
    const QSqlDatabase bd = md->bd();
    if (md->motor() == MotorBD::SQLite) {
        // SQLite says so itself, whoever began it.
        const QVariant h = bd.driver()->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
            if (sqlite3* s = *static_cast<sqlite3* const*>(h.constData()))
                return !sqlite3_get_autocommit(s);
    }
    // When SQLite's handle cannot be read, or on other engines, this class's own open transactions
    // on the same connection name are checked.
    for (const Transaccion* t = abierta; t; t = t->anterior_)
        if (!t->confirmada_ && t->bd_.connectionName() == bd.connectionName())
            return true;
    return false;
}

QString Transaccion::textoFallo(const QString& paso) const
{
    const QString motivo = bd_.lastError().text().trimmed();
    // For example, paso "X" with error "busy" gives "X: busy".
    return motivo.isEmpty() ? paso : paso + QStringLiteral(": ") + motivo;
}
