#include "check/SesionCorreo.h"

#include "check/ContrasenaLlavero.h"
#include "check/CuentaOAuth.h"
#include "core/Configuracion.h"
#include "core/Rutas.h"
#include "core/Errores.h"
#include "core/FicheroIni.h"
#include "core/IPOrigen.h"
#include "core/InterfazPrincipal.h"
#include "core/Llavero.h"
#include "db/RegistroSucesos.h"
#include "db/Tmd.h"

#include <algorithm>
#include <array>
#include <new>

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

bool SesionCorreo::ofrecioSTLS(const QString& servidor)
{
    return leerINIBooleano(seccionServidoresTLS, ClientePOP3::identificarServidor(servidor), false);
}

void SesionCorreo::recordarSTLS(const QString& servidor)
{
    if (!IdPOP31.negocioSTLS() || ofrecioSTLS(servidor))
        return;
    try {
        escribirINIBooleano(seccionServidoresTLS, ClientePOP3::identificarServidor(servidor), true);
    } catch (const std::exception& e) {
        // The session is good; only the protection for later ones is missing.
        sucesoErrorImportante([&] { return textoError(e); });
    }
}

std::optional<CuentaOAuth> SesionCorreo::cuentaOAuth(const QString& servidor, const QString& usuario)
{
    if (!md || !md->conectado())
        return std::nullopt;
    try {
        return leerCuentaOAuth(servidor, usuario);
    } catch (const ErrorBaseDatos& e) {
        // A database that cannot hold our table (no right to create it) still has the
        // accounts that sign in with their password.
        sucesoErrorImportante([&] { return textoError(e); });
        return std::nullopt;
    }
}

SesionCorreo::~SesionCorreo()
{
    IdPOP31.desconectar();
}

void SesionCorreo::conectarServidor(const QString& servidor, const QString& usuario, const QString& contrasena)
{
    if (IdPOP31.conectado())
        IdPOP31.desconectar();
    // From here on, numbers counted in the previous session designate nothing.
    ++sesiones_;
    servidorSesion_ = servidor;
    usuarioSesion_ = usuario;

    mostrarEstado(QStringLiteral("Conectando a ") + servidor);
    sucesoInfoNoImportante([&] { return QStringLiteral("Conectando a ") + servidor; });

    motivoFallo.clear();
    if (!configuracion.certificadosConfianza.isEmpty() && configuracion.certificadosConfianza != certificadosAnadidos_
        && Rutas::esFicheroBDLocal(configuracion.certificadosConfianza)) {
        // Reading it would drop SQLite's locks on it.
        sucesoErrorImportante([&] {
            return QStringLiteral("El fichero de certificados de confianza %1 es la base de datos del programa: no se lee")
                .arg(configuracion.certificadosConfianza);
        });
        certificadosAnadidos_ = configuracion.certificadosConfianza;
    }
    if (!configuracion.certificadosConfianza.isEmpty() && configuracion.certificadosConfianza != certificadosAnadidos_) {
        IdPOP31.anadirCertificadosCA(QSslCertificate::fromPath(configuracion.certificadosConfianza, QSsl::Pem));
        certificadosAnadidos_ = configuracion.certificadosConfianza;
    }
    IdPOP31.establecerServidor(servidor);
    IdPOP31.establecerUsuario(usuario);
    // Below a few seconds no real message could come; the bound is a guard, not a race.
    const int segundos = leerINIEntero(Seccion::opcionesGenerales, claveTiempoMensaje, segundosMensajePorDefecto);
    IdPOP31.establecerTiempoTotal(std::clamp(segundos, 5, 24 * 3600) * 1000);
    IdPOP31.establecerContrasena(contrasena);
    IdPOP31.establecerTokenAcceso({});

    bool clienteLlamado = false;
    try {
        // An account whose column holds no password may keep it in this workstation's
        // keyring; one that cannot be read is said as such, and nothing is sent.
        if (contrasena.isEmpty())
            if (const std::optional<QString> guardada = leerContrasenaLlavero(servidor, usuario, IdPOP31.atencion()))
                IdPOP31.establecerContrasena(*guardada);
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
        IdPOP31.establecerExigirTLS(configuracion.exigirTLS);
        IdPOP31.establecerSTLSConocido(ofrecioSTLS(servidor));
        std::optional<CuentaOAuth> oauth = cuentaOAuth(servidor, usuario);
        RedOAuth red;
        if (oauth) {
            // The token service is trusted as the mail server is, and waited for as it is.
            if (!configuracion.certificadosConfianza.isEmpty())
                red.certificadosConfianza = QSslCertificate::fromPath(configuracion.certificadosConfianza, QSsl::Pem);
            red.atencion = IdPOP31.atencion();
            IdPOP31.establecerTokenAcceso(tokenAccesoVigente(*oauth, false, red));
        }
        try {
            try {
                clienteLlamado = true;
                IdPOP31.conectar();
            } catch (const ErrorProtocolo&) {
                // A token this workstation held for valid may have been replaced since (by a
                // sign-in elsewhere): one refresh and one more try before asking for a sign-in.
                if (!oauth || !IdPOP31.entradaRechazada())
                    throw;
                clienteLlamado = false;
                IdPOP31.establecerTokenAcceso(tokenAccesoVigente(*oauth, true, red));
                clienteLlamado = true;
                IdPOP31.conectar();
            }
        } catch (...) {
            recordarSTLS(servidor);
            throw;
        }
        recordarSTLS(servidor);
    } catch (const ErrorCancelado&) {
        // The user stopped the check while the server was being reached: not a failure
        // of the server, and the check ends here.
        cursorPorDefecto();
        mostrarEstado(QStringLiteral("Error en la conexión a ") + servidor);
        throw;
    } catch (const std::exception& e) {
        cursorPorDefecto();
        // The keyring or the token service may fail before the client is asked: its
        // reason would be the last session's, and their own reason names them.
        motivoFallo = !clienteLlamado ? mensajeError(e) : IdPOP31.motivoFallo().isEmpty() ? motivoParaUsuario(e) : IdPOP31.motivoFallo();
        mostrarEstado(QStringLiteral("Error en la conexión a ") + servidor);
        sucesoErrorImportante([&] {
            return QStringLiteral("Error al conectar a ") + servidor + QLatin1Char('[') + usuario + QStringLiteral("] ") + textoError(e);
        });
    }
}

TDatosEmail SesionCorreo::leerMensaje(
    qint64 numero, const QString& emailCuenta, qint64 siguiente, const std::function<bool(const QString&)>& soloCabecera)
{
    TDatosEmail d;
    d.NUMERO = numero;
    d.sinLeer = true;
    numeroEnMano_ = 0;
    IdMessage1.limpiar();
    // The message's commands together meet one total bound; past it the message is abandoned.
    struct PlazoMensaje {
        ClientePOP3& pop;
        explicit PlazoMensaje(ClientePOP3& p) : pop(p) { pop.iniciarMensaje(); }
        ~PlazoMensaje() { pop.terminarMensaje(); }
        PlazoMensaje(const PlazoMensaje&) = delete;
        PlazoMensaje& operator=(const PlazoMensaje&) = delete;
    } plazo(IdPOP31);

    // The header's values are taken once both answers are in, from the whole message when
    // it came (the header of TOP is then never read twice), else from the header.
    bool cabeceraLeida = false;
    const auto errorCabecera = [&](const std::exception& e) {
        sucesoErrorNoImportante([&] {
            return QStringLiteral("Error al obtener encabezado de email %1[%2] ").arg(numero).arg(emailCuenta) + textoError(e);
        });
    };
    const auto errorContenido = [&](const std::exception& e) {
        sucesoErrorNoImportante([&] {
            return QStringLiteral("Error al obtener contenido email %1[%2] ").arg(numero).arg(emailCuenta) + textoError(e);
        });
    };

    bool entero = configuracion.descargarAdjuntos || configuracion.descargarContenido;
    // The score reads the start of the body when the whole message is not asked for.
    const int lineas = configuracion.descargarContenido ? 0 : lineasPuntuacion_;
    // Running out of memory is never taken for a server's failure: it goes to the check.
    try {
        // RETR is asked only once LIST has said the message's size.
        IdPOP31.anticipar(numero, false, lineas);
        if (siguiente > 0)
            IdPOP31.anticipar(siguiente, false, lineas);
        cabeceraLeida = IdPOP31.recuperarCabecera(numero, IdMessage1, lineas);
        if (cabeceraLeida && lineas > 0)
            d.textosPuntuacion = textosDe(IdMessage1);
        d.huella = QString::fromLatin1(IdMessage1.huellaCabecera());
        if (!cabeceraLeida && IdPOP31.ultimaNegativa().toLower().contains("expunged")) {
            d.expurgado = true;
            return d;
        }
    } catch (const ErrorRespuestaExcesiva& e) {
        // What came before the limit is the message as far as it was read.
        cabeceraLeida = true;
        errorCabecera(e);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const ErrorCancelado&) {
        throw;
    } catch (const std::exception& e) {
        errorCabecera(e);
    }
    const qint64 tamano = IdPOP31.tamanoMensaje(numero);
    d.TAMANO = static_cast<double>(tamano);
    if (tamano > IdPOP31.limiteMensaje()) {
        d.notaLectura = QStringLiteral("(no leído entero: %1 bytes, más de los %2 que se leen de un mensaje)")
                            .arg(tamano)
                            .arg(IdPOP31.limiteMensaje());
    } else if (soloCabecera && IdPOP31.conectado() && soloCabecera(d.huella)) {
        d.notaLectura = QStringLiteral("(no leído entero: su lectura ha fallado en varias comprobaciones)");
    }
    if (!d.notaLectura.isEmpty()) {
        entero = false;
        sucesoErrorImportante([&] {
            return QStringLiteral("El email %1[%2] se registra solo por su cabecera ").arg(numero).arg(emailCuenta) + d.notaLectura;
        });
    }

    if (entero && IdPOP31.conectado()) {
        const auto recogerPartes = [&] {
            cabeceraLeida = true;
            tomarPartesDe(IdMessage1, d, configuracion.descargarAdjuntos, configuracion.descargarContenido);
        };
        try {
            if (IdPOP31.recuperar(numero, IdMessage1)) {
                const QString huella = QString::fromLatin1(IdMessage1.huellaCabecera());
                if (!d.huella.isEmpty() && huella != d.huella) {
                    // Another message than the header judged: nothing of this session can be trusted.
                    const QString motivo = QStringLiteral("RETR %1 no entrega el mensaje cuya cabecera dio TOP %1").arg(numero);
                    IdPOP31.abandonar(motivo);
                    IdMessage1.limpiar();
                    throw ErrorProtocolo(motivo);
                }
                d.huella = huella;
                recogerPartes();
                if (!IdMessage1.bytesCompletos().isEmpty()) {
                    sesionEnMano_ = sesiones_;
                    numeroEnMano_ = numero;
                }
            }
        } catch (const ErrorRespuestaExcesiva& e) {
            recogerPartes();
            errorContenido(e);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const ErrorCancelado&) {
            throw;
        } catch (const std::exception& e) {
            errorContenido(e);
        }
    }

    if (cabeceraLeida) {
        d.sinLeer = false;
        tomarCabeceraDe(IdMessage1, d);
    }

    try {
        d.IP = obtenerIPOrigen(IdMessage1.lineasCabecera());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const ErrorCancelado&) {
        throw;
    } catch (const std::exception& e) {
        errorContenido(e);
    }

    tomarDetalleDe(IdMessage1, d);
    return d;
}

QStringList textosDe(const MensajeCorreo& m)
{
    TDatosEmail partes;
    tomarPartesDe(m, partes, false, true);
    QStringList r;
    for (const QString* t : {&partes.CONTENIDO1, &partes.CONTENIDO2, &partes.CONTENIDO3, &partes.CONTENIDO4, &partes.CONTENIDO5,
             &partes.CONTENIDO6})
        if (!t->isEmpty())
            r << *t;
    return r;
}

void tomarCabeceraDe(const MensajeCorreo& m, TDatosEmail& d)
{
    d.FECHA = m.fecha();
    d.remitente = m.remitenteTexto();
    d.ASUNTO = m.asunto();
    d.DESDE = m.direccionRemitente();
    d.DESDENOMBRE = m.nombreRemitente();
}

void tomarPartesDe(const MensajeCorreo& m, TDatosEmail& d, bool adjuntos, bool contenido)
{
    const std::array<QString*, 6> contenidos{&d.CONTENIDO1, &d.CONTENIDO2, &d.CONTENIDO3, &d.CONTENIDO4, &d.CONTENIDO5, &d.CONTENIDO6};
    // The k-th text part goes to CONTENIDOk, as the message viewer counts them.
    size_t textos = 0;
    const int partes = m.numeroPartes();
    for (int i = 0; i < partes; ++i) {
        const MensajeCorreo::TipoParte tipo = m.tipoParte(i);
        if (adjuntos && tipo == MensajeCorreo::TipoParte::Adjunto) {
            if (!d.ADJUNTO.isEmpty())
                d.ADJUNTO += QStringLiteral(" | ");
            d.ADJUNTO += m.nombreFicheroParte(i);
        }
        if (contenido && tipo == MensajeCorreo::TipoParte::Texto) {
            if (textos < contenidos.size())
                *contenidos[textos] = m.textoParte(i).left(limiteTextoGuardado);
            ++textos;
        }
    }
    if (adjuntos && m.estructuraTruncada()) {
        if (!d.ADJUNTO.isEmpty())
            d.ADJUNTO += QStringLiteral(" | ");
        d.ADJUNTO += MensajeCorreo::marcaEstructuraProfunda;
    }
    if (adjuntos && m.partesOmitidas()) {
        if (!d.ADJUNTO.isEmpty())
            d.ADJUNTO += QStringLiteral(" | ");
        d.ADJUNTO += MensajeCorreo::marcaDemasiadasPartes;
    }
}

void tomarDetalleDe(const MensajeCorreo& m, TDatosEmail& d)
{
    for (const QString& linea : m.lineasCabecera()) {
        if (d.DETALLE.size() + linea.size() + 2 > limiteTextoGuardado)
            break;
        d.DETALLE += linea + QStringLiteral("\r\n");
    }
    d.PARA = m.direccionAcuseRecibo();
    d.ID = m.idMensaje();
    if (d.ID.isEmpty())
        d.ID = identificadorCompuesto(d);
}

const QByteArray* SesionCorreo::mensajeEnMano(qint64 numero) const
{
    if (numero <= 0 || numeroEnMano_ != numero || sesionEnMano_ != sesiones_ || !IdPOP31.conectado())
        return nullptr;
    return &IdMessage1.bytesCompletos();
}

QString identificadorDe(const MensajeCorreo& m, qint64 numero)
{
    if (!m.idMensaje().isEmpty())
        return m.idMensaje();
    TDatosEmail d;
    d.NUMERO = numero;
    d.FECHA = m.fecha();
    d.DESDE = m.direccionRemitente();
    d.ASUNTO = m.asunto();
    d.IP = obtenerIPOrigen(m.lineasCabecera());
    return identificadorCompuesto(d);
}

QString identificadorCompuesto(const TDatosEmail& d)
{
    const QDate fecha = d.FECHA.isValid() ? d.FECHA.date() : fechaCero;
    return QString::number(d.NUMERO) + fecha.toString(QStringLiteral("dd/MM/yyyy")) + d.DESDE + d.ASUNTO + d.IP;
}

QString obtenerIPOrigen(const QStringList& cabeceras)
{
    // Collecting stops once past what any column keeps.
    QString ip;
    recorrerGruposIP(cabeceras, [&](QStringView grupo) {
        ip += grupo.first(std::min(grupo.size(), limiteIPOrigen - ip.size()));
        return ip.size() < limiteIPOrigen;
    });
    return ip;
}
