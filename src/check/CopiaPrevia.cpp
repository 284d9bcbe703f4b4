/*
 * Makes sure a copy of a message reaches the Papelera before the message is deleted on the server.
 * It also builds the OrigenCopia that labels the copy, either from a check's account, data and
 * verdict or from a stored recibidos row. The copy is refused unless its bytes have the size LIST
 * gave and the header fingerprint recorded when the message was judged.
 */
#include "check/CopiaPrevia.h"

#include "check/MensajeCorreo.h"
#include "check/RegistrosCorreo.h"
#include "check/SesionCorreo.h"
#include "core/Configuracion.h"
#include "core/Errores.h"
#include "db/RegistroSucesos.h"
#include "spam/EvaluacionSpam.h"

#include <new>

namespace {

// The bytes a copy is made of, when they are the message judged; raises otherwise.
void comprobarQueEsElJuzgado(const QByteArray& bytes, qint64 tamano, const OrigenCopia& origen)
{
    // A negative size stands for one the server never gave, and it is refused before any
    // comparison is made.
    if (tamano < 0)
        throw ErrorProtocolo(QStringLiteral("el servidor no ha dado su tamaño"));
    if (bytes.size() != tamano)
        throw ErrorProtocolo(QStringLiteral("el servidor entrega %1 bytes y su tamaño es %2").arg(bytes.size()).arg(tamano));
    // An empty recorded fingerprint also refuses the copy, so bytes that were never judged are
    // never kept.
    if (origen.huella.isEmpty() || huellaDeCabecera(bytes) != origen.huella.toLatin1())
        throw ErrorProtocolo(QStringLiteral("el servidor entrega un mensaje distinto del que se ha juzgado"));
}

} // namespace

bool guardarAntesDeEliminar(SesionCorreo& sesion, qint64 numero, qint64 tamano, const OrigenCopia& origen, QString* motivo)
{
    // With copies switched off, the deletion needs no copy and may go on at once.
    if (!configuracion.papeleraGuardarCopia)
        return true;
    try {
        // The check may already hold this very message whole, as the server sent it.
        if (const QByteArray* enMano = sesion.mensajeEnMano(numero)) {
            comprobarQueEsElJuzgado(*enMano, tamano, origen);
            Papelera::guardar(*enMano, origen);
        } else {
            QByteArray bytes;
            if (!sesion.IdPOP31.recuperarBytes(numero, bytes))
                throw ErrorProtocolo(QStringLiteral("El servidor no entrega el mensaje %1").arg(numero));
            comprobarQueEsElJuzgado(bytes, tamano, origen);
            Papelera::guardar(bytes, origen);
        }
        return true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const ErrorCancelado&) {
        // "Cancelar" during the retrieval: the check ends, nothing is deleted.
        throw;
    } catch (const std::exception& e) {
        if (motivo)
            *motivo = textoError(e);
        sucesoErrorImportante([&] {
            return QStringLiteral("No se ha eliminado el email %1[%2]: no se ha podido guardar su copia en la Papelera: ")
                       .arg(numero)
                       .arg(origen.cuenta)
                + textoError(e);
        });
        return false;
    }
}

OrigenCopia origenCopia(
    const TCuentaCorreo& cuenta, const TDatosEmail& datos, const TVeredicto& veredicto, const CapturaSpam& captura)
{
    OrigenCopia o{cuenta.EMAIL, cuenta.POP3, cuenta.USUARIO, datos.ID, veredicto.tipoRegla, {}, {}, {}, datos.uidl, datos.huella};
    // The criterion is copied only when the verdict is spam and the capture is for this same
    // message. A capture for another ID leaves the three criterion fields empty.
    if (veredicto.spam && !captura.idEmail.isEmpty() && captura.idEmail == datos.ID) {
        o.tipoCriterio = captura.tipo;
        o.operadorCriterio = captura.operador;
        o.datoCriterio = captura.dato;
    }
    return o;
}

OrigenCopia origenCopia(const QVariantMap& r)
{
    const auto v = [&](const char* campo) { return r.value(QLatin1String(campo)).toString(); };
    OrigenCopia o{v("EMAILPARA"), v("POP3"), v("USUARIO"), v("ID"), v("TIPOREGLA"), {}, {}, {}, {}, {}};
    // Rows mark spam with "S", and the criterion is looked up by the row's ID; uidl and huella
    // stay empty for a row.
    if (v("SPAM") == QStringLiteral("S") && !o.id.isEmpty()) {
        const CapturaSpam captura = capturaRegistrada(o.id);
        o.tipoCriterio = captura.tipo;
        o.operadorCriterio = captura.operador;
        o.datoCriterio = captura.dato;
    }
    return o;
}

