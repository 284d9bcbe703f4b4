#include "check/MensajeEnServidor.h"

#include "check/MensajeCorreo.h"
#include "check/SesionCorreo.h"
#include "core/Errores.h"
#include "db/LecturaPreparada.h"
#include "db/Tmd.h"

#include <QSqlQuery>

namespace {

QString campo(const QVariantMap& fila, const char* nombre)
{
    return fila.value(QLatin1String(nombre)).toString();
}

// The password of the account the row was read from (the active one first when several match).
QString contrasenaCuenta(const QString& servidor, const QString& usuario)
{
    return leerPreparada(QStringLiteral("select CONTRASENA from cuentas where POP3 = :pServidor and USUARIO = :pUsuario "
                                        "order by case when ACTIVA = 'S' then 0 else 1 end"),
        QVariantMap{{QStringLiteral("pServidor"), servidor}, {QStringLiteral("pUsuario"), usuario}},
        [](QSqlQuery& q) { return q.next() ? q.value(0).toString() : QString(); });
}

// The identifier as recibidos keeps it: cut to its column.
QString comoEnRecibidos(const QString& id)
{
    return Tmd::recortarFila(QStringLiteral("recibidos"), {{QStringLiteral("ID"), id}}).value(QStringLiteral("ID")).toString();
}

const QString noEsta = QStringLiteral("El mensaje ya no está en el servidor.");
const QString cambiado = QStringLiteral("El mensaje del servidor no es el que se comprobó: ha cambiado.");

} // namespace

MensajeDeFila mensajeDeFila(const QVariantMap& r)
{
    MensajeDeFila m;
    m.servidor = campo(r, "SERVIDOR").isEmpty() ? campo(r, "POP3") : campo(r, "SERVIDOR");
    m.usuario = campo(r, "USUARIO");
    m.contrasena = campo(r, "CONTRASENA");
    if (m.contrasena.isEmpty())
        m.contrasena = contrasenaCuenta(m.servidor, m.usuario);
    m.numero = r.value(QStringLiteral("NUMERO")).toLongLong();
    m.id = campo(r, "ID");
    const QVariant tamano = r.value(QStringLiteral("TAMANO"));
    bool ok = false;
    const double bytes = tamano.toDouble(&ok);
    m.tamano = ok && !tamano.isNull() && bytes >= 0 ? static_cast<qint64>(bytes) : -1;
    bool conClave = false;
    const qint64 idauto = r.value(QStringLiteral("IDAUTO")).toLongLong(&conClave);
    if (conClave && idauto > 0)
        m.identidad = leerIdentidad(idauto, m.id);
    return m;
}

QString abrirSesionDeFila(SesionCorreo& sesion, const MensajeDeFila& fila)
{
    sesion.conectarServidor(fila.servidor, fila.usuario, fila.contrasena);
    if (sesion.IdPOP31.conectado())
        return {};
    return QStringLiteral("No se puede conectar con la cuenta %1 en %2: %3")
        .arg(fila.usuario, fila.servidor, sesion.motivoFallo.isEmpty() ? QStringLiteral("error de conexión") : sesion.motivoFallo);
}

MensajeHallado buscarMensaje(SesionCorreo& sesion, const MensajeDeFila& fila)
{
    ClientePOP3& pop = sesion.IdPOP31;
    const int total = pop.contarMensajes();
    const QString huellaJuzgada = fila.identidad ? fila.identidad->huella : QString();
    MensajeCorreo cabecera;

    // Who message n is now; false when the server no longer hands over its header.
    const auto leer = [&](qint64 n, MensajeHallado& h) {
        if (!pop.recuperarCabecera(n, cabecera))
            return false;
        h.numero = n;
        h.huella = QString::fromLatin1(cabecera.huellaCabecera());
        h.tamano = pop.tamanoMensaje(n);
        return true;
    };

    const QString uidl = fila.identidad ? fila.identidad->uidl : QString();
    if (!uidl.isEmpty() && pop.ofreceUIDL()) {
        // The server's own name for the message: it stays the message's for as long as it lives.
        const QHash<qint64, QByteArray> uidls = pop.listarUIDL(total);
        for (auto it = uidls.cbegin(); it != uidls.cend(); ++it) {
            if (QString::fromLatin1(it.value()) != uidl)
                continue;
            MensajeHallado h;
            h.uidl = uidl;
            if (!leer(it.key(), h))
                throw ErrorMensajeNoHallado(noEsta);
            if (!huellaJuzgada.isEmpty() && h.huella != huellaJuzgada)
                throw ErrorMensajeNoHallado(cambiado);
            return h;
        }
        throw ErrorMensajeNoHallado(noEsta);
    }

    // Its old number first: a mailbox that only grew keeps it there.
    QList<qint64> orden;
    if (fila.numero >= 1 && fila.numero <= total)
        orden << fila.numero;
    for (qint64 n = 1; n <= total; ++n)
        if (n != fila.numero)
            orden << n;

    std::optional<MensajeHallado> hallado;
    for (const qint64 n : std::as_const(orden)) {
        MensajeHallado h;
        if (!pop.recuperarCabecera(n, cabecera))
            continue;
        h.numero = n;
        h.huella = QString::fromLatin1(cabecera.huellaCabecera());
        if (!huellaJuzgada.isEmpty()) {
            // The same header bytes: the same message, wherever it stands now.
            if (h.huella != huellaJuzgada)
                continue;
            h.tamano = pop.tamanoMensaje(n);
            return h;
        }
        // A row kept without its header's digest: identifier and size, and only one such message.
        if (comoEnRecibidos(identificadorDe(cabecera, fila.numero)) != fila.id)
            continue;
        h.tamano = pop.tamanoMensaje(n);
        if (fila.tamano >= 0 && h.tamano != fila.tamano)
            continue;
        if (hallado)
            throw ErrorMensajeNoHallado(QStringLiteral("Hay varios mensajes en el servidor con el mismo identificador y tamaño: "
                                                       "no se sabe cuál es el de la fila."));
        hallado = h;
    }
    if (!hallado)
        throw ErrorMensajeNoHallado(noEsta);
    return *hallado;
}
