#include "classify/AccionesRejilla.h"

#include "check/CopiaPrevia.h"
#include "check/SesionCorreo.h"
#include "classify/SentenciasClasificar.h"
#include "core/Configuracion.h"
#include "core/Dialogos.h"
#include "db/RegistroSucesos.h"
#include "db/Tmd.h"
#include "spam/CriteriosSpam.h"
#include "spam/Puntuacion.h"

#include <QSqlQuery>

namespace {

QString valor(const QVariantMap& fila, const char* campo)
{
    return fila.value(QLatin1String(campo)).toString();
}

// Whether DELE of the row's number would reach the row's message: the open session is
// still alive, is the one that numbered the row, and still holds the row's message there.
bool mensajeDeLaFilaEnSesion(SesionCorreo& sesion, const QVariantMap& r)
{
    const QString recibidos = QStringLiteral("recibidos");
    if (!sesion.IdPOP31.sesionActiva() || !sesion.sesionNumerada())
        return false;
    if (comoEnColumna(recibidos, QStringLiteral("POP3"), sesion.servidorSesion()) != valor(r, "POP3")
        || comoEnColumna(recibidos, QStringLiteral("USUARIO"), sesion.usuarioSesion()) != valor(r, "USUARIO"))
        return false;
    bool ok = false;
    const qint64 numero = r.value(QStringLiteral("NUMERO")).toLongLong(&ok);
    const QString id = valor(r, "ID");
    if (!ok || numero < 1 || id.isEmpty())
        return false;
    return comoEnColumna(recibidos, QStringLiteral("ID"), sesion.releerIdentificador(numero)) == id;
}

} // namespace

void clasificarSeleccion(const QList<QVariantMap>& seleccion, ModoCalificacion modo,
    const std::function<void(const QVariantMap&)>& abrir)
{
    modoCalificacion = modo;
    if (seleccion.isEmpty()) {
        dialogos().aviso(QStringLiteral("No hay email seleccionados para calificar como Spam."));
        return;
    }
    for (const QVariantMap& fila : seleccion)
        abrir(fila);
}

void noEsSpamSeleccion(const QList<QVariantMap>& seleccion)
{
    if (seleccion.isEmpty()) {
        dialogos().aviso(QStringLiteral("No hay email seleccionados para calificar como no Spam."));
        return;
    }
    for (const QVariantMap& fila : seleccion)
        aprenderPuntuacion(datosDeRecibido(fila), false);
}

bool eliminarEMail(SesionCorreo& sesion, const QVariantMap& r)
{
    if (r.isEmpty()) {
        dialogos().aviso(QStringLiteral("No hay email para eliminar."));
        return false;
    }
    if (valor(r, "ELIMINADO") == QStringLiteral("S")) {
        dialogos().informacion(QStringLiteral("El mensaje seleccionado ya ha sido eliminado."));
        return false;
    }
    if (!dialogos().pregunta(QStringLiteral("¿Está seguro que desea eliminar el E-Mail actual?")))
        return false;
    const QString noEliminado = QStringLiteral("El mensaje no se ha podido eliminar.");
    if (!mensajeDeLaFilaEnSesion(sesion, r)) {
        dialogos().error(noEliminado);
        return false;
    }
    const qint64 numero = r.value(QStringLiteral("NUMERO")).toLongLong();
    bool conTamano = false;
    const qint64 tamano = static_cast<qint64>(r.value(QStringLiteral("TAMANO")).toDouble(&conTamano));
    QString motivo;
    if (!guardarAntesDeEliminar(sesion, numero, conTamano ? tamano : -1, origenCopia(r), &motivo)) {
        dialogos().error(noEliminado + QStringLiteral("\nNo se ha podido guardar su copia en la Papelera: ") + motivo);
        return false;
    }
    if (!sesion.IdPOP31.eliminar(numero)) {
        dialogos().error(noEliminado);
        return false;
    }
    dialogos().informacion(QStringLiteral("El mensaje ha sido eliminado correctamente."));
    md->ejecutar(SentenciaClasificar::marcarEliminado,
        QVariantMap{{QStringLiteral("pFecha"), QDateTime::currentDateTime()},
            {QStringLiteral("pIdAuto"), r.value(QStringLiteral("IDAUTO"))}});
    return true;
}

void confiarEmail(const QVariantMap& r)
{
    if (r.isEmpty()) {
        dialogos().aviso(QStringLiteral("No hay email seleccionado para agregar a Confianza."));
        return;
    }
    const QString desde = valor(r, "DESDE");
    const QString asunto = valor(r, "ASUNTO");
    const QString ip = valor(r, "IP");
    const QString nombre = valor(r, "DESDENOMBRE");
    if (!dialogos().pregunta(QStringLiteral("Desea agregar la cuenta: [") + desde
            + QStringLiteral("] a las direcciones de confianza (los emails que llegen a esta cuenta no serán comprobados)?")))
        return;

    if (configuracion.confianzaQuitarEmail)
        eliminarCriteriosSpam(desde, TipoCriterio::desde);
    if (configuracion.confianzaQuitarAsunto)
        eliminarCriteriosSpam(asunto, TipoCriterio::asunto);
    if (configuracion.confianzaQuitarIP)
        eliminarCriteriosSpam(ip, TipoCriterio::ip);
    if (configuracion.confianzaQuitarNombre)
        eliminarCriteriosSpam(nombre, TipoCriterio::desdeNombre);

    const bool yaDeConfianza = contarConfianza(desde, QStringLiteral("EMAIL"));
    QVariant id;
    if (yaDeConfianza) {
        // Only the address written exactly so, capitals included, is updated.
        const QString buscado = comoEnColumna(QStringLiteral("confianza"), QStringLiteral("EMAIL"), desde);
        QSqlQuery q = md->consultar(SentenciaClasificar::buscarConfianzaEmail, QVariantMap{{QStringLiteral("pEmail"), buscado}});
        while (q.next())
            if (q.value(1).toString() == buscado) {
                id = q.value(0);
                break;
            }
        q.finish();
        if (!id.isValid())
            return;
    }

    try {
        const QVariantMap valores = Tmd::recortarFila(QStringLiteral("confianza"),
            {{QStringLiteral("NOMBRE"), nombre}, {QStringLiteral("IP"), ip}});
        if (yaDeConfianza)
            md->ejecutar(SentenciaClasificar::actualizarConfianza,
                QVariantMap{{QStringLiteral("pNombre"), valores.value(QStringLiteral("NOMBRE"))},
                    {QStringLiteral("pIP"), valores.value(QStringLiteral("IP"))}, {QStringLiteral("pID"), id}});
        else
            md->tConfianza.insertar({{QStringLiteral("EMAIL"), desde}, {QStringLiteral("NOMBRE"), nombre},
                {QStringLiteral("IP"), ip}, {QStringLiteral("ACTIVO"), QStringLiteral("S")},
                {QStringLiteral("FECHAALTA"), QDateTime::currentDateTime()}});
    } catch (const std::exception&) {
        sucesoErrorImportante([&] { return QStringLiteral("No se ha podido añadir el email de confianza: ") + desde; });
        return;
    }
    sucesoInfoNoImportante([&] {
        return QStringLiteral("La cuenta: [") + desde + QStringLiteral("] se ha agregado correctamente a las direcciones de confianza");
    });
    aprenderPuntuacion(datosDeRecibido(r), false);
}
