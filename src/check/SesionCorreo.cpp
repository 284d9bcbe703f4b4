#include "check/SesionCorreo.h"

#include "core/Configuracion.h"
#include "core/Errores.h"
#include "core/InterfazPrincipal.h"
#include "db/RegistroSucesos.h"

#include <array>

namespace {

void mostrarEstado(const QString& texto)
{
    if (InterfazPrincipal* i = interfazPrincipal()) {
        i->establecerTextoPanel(0, texto);
        i->repintarBarraEstado();
    }
}

void cursorPorDefecto()
{
    if (InterfazPrincipal* i = interfazPrincipal())
        i->cursorNormal();
}

// A record whose date was never read: the day zero of the date-time the
// identifiers were first formed with, so old and new identifiers agree.
const QDate fechaCero(1899, 12, 30);

} // namespace

QString motivoParaUsuario(const std::exception& e)
{
    if (dynamic_cast<const ErrorTiempoAgotado*>(&e))
        return QStringLiteral("el servidor no responde");
    return mensajeError(e);
}

void SesionCorreo::conectarServidor(const QString& servidor, const QString& usuario, const QString& contrasena)
{
    if (IdPOP31.conectado())
        IdPOP31.desconectar();

    mostrarEstado(QStringLiteral("Conectando a ") + servidor);
    sucesoInfoNoImportante([&] { return QStringLiteral("Conectando a ") + servidor; });

    motivoFallo.clear();
    if (!configuracion.certificadosConfianza.isEmpty() && configuracion.certificadosConfianza != certificadosAnadidos_) {
        IdPOP31.anadirCertificadosCA(QSslCertificate::fromPath(configuracion.certificadosConfianza, QSsl::Pem));
        certificadosAnadidos_ = configuracion.certificadosConfianza;
    }
    IdPOP31.establecerServidor(servidor);
    IdPOP31.establecerUsuario(usuario);
    IdPOP31.establecerContrasena(contrasena);

    try {
        // A proxy switched off since the last session must not stay in use.
        IdPOP31.quitarProxy();
        if (configuracion.puerto != 0 && !configuracion.proxyServidor.isEmpty()) {
            if (configuracion.puerto < 0 || configuracion.puerto > 65535)
                throw ErrorConexion(QStringLiteral("Puerto de proxy no válido: %1").arg(configuracion.puerto));
            const quint16 puerto = static_cast<quint16>(configuracion.puerto);
            if (configuracion.autenticacion)
                IdPOP31.establecerProxy(configuracion.proxyServidor, puerto, configuracion.usuarioServidor,
                    configuracion.contrasenaServidor);
            else
                IdPOP31.establecerProxy(configuracion.proxyServidor, puerto);
        }
        IdPOP31.conectar();
    } catch (const std::exception& e) {
        cursorPorDefecto();
        motivoFallo = motivoParaUsuario(e);
        mostrarEstado(QStringLiteral("Error en la conexión a ") + servidor);
        sucesoErrorImportante([&] {
            return QStringLiteral("Error al conectar a ") + servidor + QLatin1Char('[') + usuario + QStringLiteral("] ")
                + textoError(e);
        });
    }
}

TDatosEmail SesionCorreo::leerMensaje(qint64 numero, const QString& emailCuenta)
{
    TDatosEmail d;
    d.NUMERO = numero;
    IdMessage1.limpiar();

    try {
        IdPOP31.recuperarCabecera(numero, IdMessage1);
        d.FECHA = IdMessage1.fecha();
        d.remitente = IdMessage1.remitenteTexto();
        d.ASUNTO = IdMessage1.asunto();
        d.TAMANO = static_cast<double>(IdPOP31.tamanoMensaje(numero));
        d.DESDE = IdMessage1.direccionRemitente();
        d.DESDENOMBRE = IdMessage1.nombreRemitente();
    } catch (const std::exception& e) {
        sucesoErrorNoImportante([&] {
            return QStringLiteral("Error al obtener encabezado de email %1[%2] ").arg(numero).arg(emailCuenta) + textoError(e);
        });
    }

    const auto errorContenido = [&](const std::exception& e) {
        sucesoErrorNoImportante([&] {
            return QStringLiteral("Error al obtener contenido email %1[%2] ").arg(numero).arg(emailCuenta) + textoError(e);
        });
    };

    if (configuracion.descargarAdjuntos || configuracion.descargarContenido) {
        try {
            IdPOP31.recuperar(numero, IdMessage1);
            const std::array<QString*, 6> contenidos{
                &d.CONTENIDO1, &d.CONTENIDO2, &d.CONTENIDO3, &d.CONTENIDO4, &d.CONTENIDO5, &d.CONTENIDO6};
            // The k-th text part goes to CONTENIDOk, as the message viewer counts them.
            size_t textos = 0;
            const int partes = IdMessage1.numeroPartes();
            for (int i = 0; i < partes; ++i) {
                const MensajeCorreo::TipoParte tipo = IdMessage1.tipoParte(i);
                if (configuracion.descargarAdjuntos && tipo == MensajeCorreo::TipoParte::Adjunto) {
                    if (!d.ADJUNTO.isEmpty())
                        d.ADJUNTO += QStringLiteral(" | ");
                    d.ADJUNTO += IdMessage1.nombreFicheroParte(i);
                }
                if (configuracion.descargarContenido && tipo == MensajeCorreo::TipoParte::Texto) {
                    if (textos < contenidos.size())
                        *contenidos[textos] = IdMessage1.textoParte(i);
                    ++textos;
                }
            }
        } catch (const std::exception& e) {
            errorContenido(e);
        }
    }

    try {
        d.IP = obtenerIPOrigen(IdMessage1.lineasCabecera());
    } catch (const std::exception& e) {
        errorContenido(e);
    }

    for (const QString& linea : IdMessage1.lineasCabecera())
        d.DETALLE += linea + QStringLiteral("\r\n");
    d.PARA = IdMessage1.direccionAcuseRecibo();

    d.ID = IdMessage1.idMensaje();
    if (d.ID.isEmpty())
        d.ID = identificadorCompuesto(d);
    return d;
}

QString identificadorCompuesto(const TDatosEmail& d)
{
    const QDate fecha = d.FECHA.isValid() ? d.FECHA.date() : fechaCero;
    return QString::number(d.NUMERO) + fecha.toString(QStringLiteral("dd/MM/yyyy")) + d.DESDE + d.ASUNTO + d.IP;
}

QString obtenerIPOrigen(const QStringList& cabeceras)
{
    QString ip;
    for (const QString& linea : cabeceras) {
        if (!linea.toLower().contains(QStringLiteral("received:")))
            continue;
        const qsizetype largo = linea.size();
        for (qsizetype p = 0; p + 1 < largo; ++p) {
            const QChar abre = linea[p];
            if ((abre != QLatin1Char('(') && abre != QLatin1Char('[')) || !(linea[p + 1] >= QLatin1Char('0') && linea[p + 1] <= QLatin1Char('9')))
                continue;
            const QChar cierra = abre == QLatin1Char('(') ? QLatin1Char(')') : QLatin1Char(']');
            qsizetype fin = linea.indexOf(cierra, p + 1);
            if (fin < 0)
                fin = largo;
            ip += linea.mid(p + 1, fin - p - 1);
        }
    }
    return ip;
}
