#include "spam/EvaluacionSpam.h"

#include "core/Configuracion.h"
#include "core/Errores.h"
#include "core/IPOrigen.h"
#include "db/RegistroSucesos.h"
#include "db/Tmd.h"
#include "spam/CriteriosSpam.h"
#include "db/LecturaPreparada.h"
#include "db/LoteSentencias.h"
#include "spam/SentenciasSpam.h"
#include "spam/Puntuacion.h"

#include <QSqlError>
#include <QSqlQuery>

#include <functional>
#include <optional>

namespace {

// A look-up the judgement needs failed (already logged): the message cannot be judged.
VELMORAN_ERROR(ErrorConsultaSpam, ErrorBaseDatos)

// Logs the failure of a look-up with its prefix and ends the judgement.
[[noreturn]] void falloConsulta(const QString& prefijo, const std::exception& e)
{
    sucesoErrorImportante([&] { return prefijo + textoError(e); });
    throw ErrorConsultaSpam(prefijo + textoError(e));
}

struct CriterioEncontrado {
    qint64 id = 0;
    QString operador;
    QString dato;
    QString tipo;
};

// On a database server every look-up is a round trip: the trust look-ups and the exact
// look-ups of one message are made in one request before it is judged, and comprobar
// takes the answer from here when asked for the same value.
struct ExactoPrevisto {
    QString parametro;
    std::optional<CriterioEncontrado> criterio;
};
struct ConfianzaPrevista {
    QString parametro;
    bool hallada = false;
    QString email; // the trusted address an IP belongs to
};

// What one judgement carries from test to test.
struct Evaluacion {
    CriteriosRetenidos* retenidos = nullptr;
    // The exact look-ups of this message read ahead, by kind.
    QHash<QString, ExactoPrevisto> previstos;
    // Its trust look-ups read ahead, by kind (sender, subject, IP).
    QHash<QString, ConfianzaPrevista> confianzas;
    CapturaSpam captura;
    // Where a catch's rows go with the message's, when the caller batches them.
    LoteSentencias* escrituras = nullptr;
};

CriterioEncontrado leerCriterio(const QSqlQuery& q)
{
    return {q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
}

// The value an exact look-up of the kind binds for dato.
QString parametroExacto(const QString& dato)
{
    return Dialecto::parametroMayusculas(comoEnColumna(QStringLiteral("criteriosspam"), QStringLiteral("DATO"), dato), md->motor());
}

// The values the trust look-ups bind for dato.
QString parametroConfianza(const QString& tabla, const QString& columna, const QString& dato)
{
    return Dialecto::parametroMayusculas(comoEnColumna(tabla, columna, dato), md->motor());
}

// The exact criterion of the kind for the bound value; a failure is logged and raised.
std::optional<CriterioEncontrado> buscarExacto(const QString& tipo, const QString& parametro)
{
    try {
        return leerPreparada(SentenciaSpam::criteriosExactos,
            QVariantMap{{QStringLiteral("pDato"), parametro}, {QStringLiteral("pTipo"), tipo}},
            [&](QSqlQuery& q) { return q.next() ? std::optional<CriterioEncontrado>(leerCriterio(q)) : std::nullopt; });
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        falloConsulta(QStringLiteral("Error al comprobar Spam: "), e);
    }
}

// Reads ahead, in one request, the trust look-ups (sender, subject, IP) and the exact
// criteria for each (kind, value). Only on a server; a failure leaves nothing read ahead,
// so each look-up is made and fails alone.
void preverLecturas(Evaluacion& ev, const TDatosEmail& m, const QList<std::pair<QString, QString>>& tiposDatos)
{
    ev.previstos.clear();
    ev.confianzas.clear();
    if (md->motor() != MotorBD::MySQL)
        return;
    QHash<QString, ConfianzaPrevista> confianzas{
        {TipoComprobacion::confianza, {parametroConfianza(QStringLiteral("confianza"), QStringLiteral("EMAIL"), m.DESDE), false, {}}},
        {TipoComprobacion::confianzaAsunto,
            {parametroConfianza(QStringLiteral("asuntoconfianza"), QStringLiteral("ASUNTO"), m.ASUNTO), false, {}}},
        {TipoCriterio::ip, {parametroConfianza(QStringLiteral("confianza"), QStringLiteral("IP"), m.IP), false, {}}}};
    QVariantList parametros{confianzas[TipoComprobacion::confianza].parametro, confianzas[TipoComprobacion::confianzaAsunto].parametro,
        confianzas[TipoCriterio::ip].parametro};
    const auto conMarca = [](const Sentencia& s, const char* nombre) {
        return QString(s.mysql()).replace(QLatin1String(nombre), QStringLiteral("?"));
    };
    QString sql = conMarca(SentenciaSpam::confianzaEmail, ":pEmail") + QStringLiteral(";\n")
        + conMarca(SentenciaSpam::confianzaAsunto, ":pAsunto") + QStringLiteral(";\n") + conMarca(SentenciaSpam::confianzaIP, ":pIP");
    QHash<QString, ExactoPrevisto> previstos;
    if (!tiposDatos.isEmpty()) {
        QStringList condiciones;
        for (const auto& [tipo, dato] : tiposDatos) {
            condiciones << QStringLiteral("(TIPO = ? AND DATO = ?)");
            const QString parametro = parametroExacto(dato);
            parametros << tipo << parametro;
            previstos.insert(tipo.toUpper(), ExactoPrevisto{parametro, std::nullopt});
        }
        sql += QStringLiteral(";\nSELECT ID, OPERADOR, DATO, TIPO FROM criteriosspam USE INDEX (ix_criteriosspam_tipo_dato)\nWHERE (")
            + condiciones.join(QStringLiteral(" OR "))
            + QStringLiteral(") AND OPERADOR = 'EXACTA' AND COALESCE(ACTIVO, 'S') <> 'N'");
    }
    try {
        QSqlQuery q = md->consultar(Sentencia(sql, QString()), parametros);
        const auto siguiente = [&] {
            if (!q.nextResult())
                throw ErrorBaseDatos(q.lastError().isValid() ? q.lastError().text() : QStringLiteral("falta una respuesta"));
        };
        confianzas[TipoComprobacion::confianza].hallada = q.next();
        siguiente();
        confianzas[TipoComprobacion::confianzaAsunto].hallada = q.next();
        siguiente();
        if (q.next()) {
            confianzas[TipoCriterio::ip].hallada = true;
            confianzas[TipoCriterio::ip].email = q.value(1).toString();
        }
        if (!tiposDatos.isEmpty()) {
            siguiente();
            while (q.next()) {
                // The first row of each kind is its catch, as with one look-up a kind.
                const auto it = previstos.find(q.value(3).toString().toUpper());
                if (it != previstos.end() && !it->criterio)
                    it->criterio = leerCriterio(q);
            }
        }
        if (q.lastError().isValid())
            throw ErrorBaseDatos(q.lastError().text());
    } catch (const ErrorVelmoran&) {
        // Each look-up is then made alone and reports its own failure.
        return;
    }
    ev.previstos = std::move(previstos);
    ev.confianzas = std::move(confianzas);
}

QVariantMap parametrosAplicacion(
    qint64 idRegla, const QString& idEmail, const QString& operador, const QString& tipo, const QString& dato, const QDateTime& fecha)
{
    const auto comoEnAplicacion = [](const char* columna, const QString& valor) {
        return comoEnColumna(QStringLiteral("aplicacionregla"), QLatin1String(columna), valor);
    };
    return {{QStringLiteral("pIdRegla"), idRegla}, {QStringLiteral("pFecha"), fecha},
        {QStringLiteral("pDato"), comoEnAplicacion("DATO", dato)}, {QStringLiteral("pOperador"), comoEnAplicacion("OPERADOR", operador)},
        {QStringLiteral("pTipo"), comoEnAplicacion("TIPO", tipo)}, {QStringLiteral("pIdEmail"), comoEnAplicacion("IDEMAIL", idEmail)}};
}

QVariantMap parametrosUltimoUso(qint64 idRegla, const QDateTime& fecha)
{
    return {{QStringLiteral("pFecha"), fecha}, {QStringLiteral("pID"), idRegla}};
}

void registrarCaptura(Evaluacion& ev, const CriterioEncontrado& c, const QString& idEmail)
{
    ev.captura = CapturaSpam{idEmail, c.id, c.tipo, c.operador, c.dato};
    const QDateTime ahora = QDateTime::currentDateTime();
    if (!ev.escrituras) {
        registrarAplicacionRegla(c.id, idEmail, c.operador, c.tipo, c.dato, ahora);
        actualizarUltimoUsoCriterio(c.id, ahora);
        return;
    }
    // A failure of either ends the message's work, as it would alone.
    ev.escrituras->anadir({SentenciaSpam::registrarAplicacion, parametrosAplicacion(c.id, idEmail, c.operador, c.tipo, c.dato, ahora)});
    ev.escrituras->anadir({SentenciaSpam::actualizarUltimoUso, parametrosUltimoUso(c.id, ahora)});
}

// Whether the look-up finds a row; a failure is logged with the prefix and raised.
bool encontradoEnConfianza(Evaluacion& ev, const QString& tipo, const Sentencia& sql, const QString& parametro,
    const QString& valor, const QString& prefijo)
{
    const auto prevista = ev.confianzas.constFind(tipo);
    if (prevista != ev.confianzas.cend() && prevista->parametro == valor)
        return prevista->hallada;
    try {
        return leerPreparada(sql, QVariantMap{{parametro, valor}}, [](QSqlQuery& q) { return q.next(); });
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        falloConsulta(prefijo, e);
    }
}

// Character count as a reader sees it: a letter outside the 16-bit range is one.
qsizetype longitudEnCaracteres(const QString& s)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (!(s.at(i).isLowSurrogate() && i > 0 && s.at(i - 1).isHighSurrogate()))
            ++n;
    return n;
}

bool comprobar(Evaluacion& ev, const QString& tipo, const QString& dato, const QString& idEmail)
{
    if (tipo == TipoComprobacion::confianza)
        return !encontradoEnConfianza(ev, tipo, SentenciaSpam::confianzaEmail, QStringLiteral("pEmail"),
            parametroConfianza(QStringLiteral("confianza"), QStringLiteral("EMAIL"), dato),
            QStringLiteral("Error al comprobar Spam (Confianza): "));
    if (tipo == TipoComprobacion::confianzaAsunto)
        return !encontradoEnConfianza(ev, tipo, SentenciaSpam::confianzaAsunto, QStringLiteral("pAsunto"),
            parametroConfianza(QStringLiteral("asuntoconfianza"), QStringLiteral("ASUNTO"), dato),
            QStringLiteral("Error al comprobar Spam (Confianza - Asunto): "));

    if (tipo == TipoCriterio::ip) {
        QString email;
        bool deConfianza = false;
        const QString parametro = parametroConfianza(QStringLiteral("confianza"), QStringLiteral("IP"), dato);
        const auto prevista = ev.confianzas.constFind(tipo);
        if (prevista != ev.confianzas.cend() && prevista->parametro == parametro) {
            deConfianza = prevista->hallada;
            email = prevista->email;
        } else {
            try {
                leerPreparada(SentenciaSpam::confianzaIP, QVariantMap{{QStringLiteral("pIP"), parametro}}, [&](QSqlQuery& q) {
                    deConfianza = q.next();
                    if (deConfianza)
                        email = q.value(1).toString();
                });
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& e) {
                falloConsulta(QStringLiteral("Error al comprobar Spam (Spam - IP): "), e);
            }
        }
        if (deConfianza) {
            sucesoInfoNoImportante([&] {
                return QStringLiteral("La IP ") + dato
                    + QStringLiteral(" no se ha añadido como Spam por pertenecer a una cuenta de confianza: ") + email;
            });
            return false;
        }
    }

    // Exact criteria: one indexed look-up (or its answer read ahead); the first row is the catch.
    const QString parametro = parametroExacto(dato);
    const auto previsto = ev.previstos.constFind(tipo.toUpper());
    const std::optional<CriterioEncontrado> exacto = previsto != ev.previstos.cend() && previsto->parametro == parametro
        ? previsto->criterio
        : buscarExacto(tipo, parametro);
    if (exacto) {
        registrarCaptura(ev, *exacto, idEmail);
        return true;
    }

    // Non-exact criteria are searched here, not by the database.
    std::optional<CriterioEncontrado> contenido;
    try {
        const QString valor = Dialecto::mayusculas(dato);
        // Reads the kind's criteria, giving each to hasta until it says it has found one.
        using NoExacto = CriteriosRetenidos::NoExacto;
        const auto leerNoExactos = [&](const std::function<bool(const NoExacto&)>& hasta) {
            leerPreparada(SentenciaSpam::criteriosNoExactos,
                QVariantMap{{QStringLiteral("pTipo"), tipo}, {QStringLiteral("pOperador"), OperadorCriterio::noExacta}},
                [&](QSqlQuery& q) {
                    while (q.next()) {
                        const QString buscado = q.value(1).toString();
                        if (!buscado.isEmpty()
                            && hasta(NoExacto{q.value(0).toLongLong(), Dialecto::mayusculas(buscado), buscado, q.value(2).toString(),
                                q.value(3).toString()}))
                            return;
                    }
                    if (q.lastError().isValid())
                        throw ErrorBaseDatos(q.lastError().text());
                });
        };
        // The catch as the criterion's row holds it.
        const auto hallado = [&](const NoExacto& c) { contenido = CriterioEncontrado{c.id, c.operador, c.dato, c.tipo}; };
        if (!ev.retenidos) {
            leerNoExactos([&](const NoExacto& c) {
                if (valor.contains(c.mayusculas))
                    hallado(c);
                return contenido.has_value();
            });
        } else {
            const QList<NoExacto>* retenidos = ev.retenidos->delTipo(tipo);
            if (!retenidos) {
                QList<NoExacto> leidos;
                leerNoExactos([&](const NoExacto& c) {
                    leidos << c;
                    return false;
                });
                retenidos = &ev.retenidos->retener(tipo, std::move(leidos));
            }
            for (const NoExacto& c : *retenidos)
                if (valor.contains(c.mayusculas)) {
                    hallado(c);
                    break;
                }
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        falloConsulta(QStringLiteral("Error al comprobar Spam: "), e);
    }
    if (contenido) {
        registrarCaptura(ev, *contenido, idEmail);
        return true;
    }
    return false;
}

// The tests in their order, once the look-ups that can be read ahead are.
JuicioSpam juzgarConLecturas(Evaluacion& ev, const TDatosEmail& m, bool servidorConfianza, bool asuntoLargo);

} // namespace

bool comprobarSpam(const QString& tipo, const QString& dato, const QString& idEmail)
{
    Evaluacion ev;
    return comprobar(ev, tipo, dato, idEmail);
}

const QList<CriteriosRetenidos::NoExacto>* CriteriosRetenidos::delTipo(const QString& tipo)
{
    if (version_ != versionCriterios()) {
        porTipo_.clear();
        version_ = versionCriterios();
    }
    const auto it = porTipo_.constFind(tipo);
    return it == porTipo_.cend() ? nullptr : &*it;
}

const QList<CriteriosRetenidos::NoExacto>& CriteriosRetenidos::retener(const QString& tipo, QList<NoExacto> criterios)
{
    return *porTipo_.insert(tipo, std::move(criterios));
}

CapturaSpam capturaRegistrada(const QString& idEmail)
{
    // A criterion's row is dated by its latest catch of the message.
    return leerPreparada(QStringLiteral("select IDREGLA, TIPO, OPERADOR, DATO from aplicacionregla where IDEMAIL = :pId "
                                        "order by FECHAULTIMA desc, ID desc"),
        QVariantMap{{QStringLiteral("pId"), comoEnColumna(QStringLiteral("aplicacionregla"), QStringLiteral("IDEMAIL"), idEmail)}},
        [&](QSqlQuery& q) {
            if (!q.next())
                return CapturaSpam{};
            return CapturaSpam{idEmail, q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                q.value(3).toString()};
        });
}

VeredictoSpam evaluarMensaje(const TDatosEmail& m, bool servidorConfianza, CriteriosRetenidos* retenidos)
{
    return juzgarMensaje(m, servidorConfianza, retenidos).veredicto;
}

JuicioSpam juzgarMensaje(const TDatosEmail& m, bool servidorConfianza, CriteriosRetenidos* retenidos, LoteSentencias* escrituras)
{
    Evaluacion ev;
    ev.retenidos = retenidos;
    ev.escrituras = escrituras;
    const auto juicio = [&](VeredictoSpam v) { return JuicioSpam{std::move(v), ev.captura, {}}; };
    // A message whose header never arrived is no blank message: it is not judged.
    if (!configuracion.comprobarSpamActivo || m.sinLeer)
        return juicio({false, EtiquetaSpam::noComprobado});

    const int minimo = configuracion.spamMinCaracteresAsunto;
    const bool asuntoLargo = minimo == 0 || longitudEnCaracteres(m.ASUNTO) > minimo;
    QList<std::pair<QString, QString>> exactos;
    // Mail of a trusted server meets no criterion.
    if (!servidorConfianza) {
        exactos = {{TipoCriterio::ip, m.IP}, {TipoCriterio::desde, m.DESDE}};
        if (asuntoLargo)
            exactos.append({TipoCriterio::asunto, m.ASUNTO});
        exactos.append({{TipoCriterio::adjunto, m.ADJUNTO}, {TipoCriterio::desdeNombre, m.DESDENOMBRE}, {TipoCriterio::detalle, m.DETALLE}});
    }
    preverLecturas(ev, m, exactos);

    try {
        return juzgarConLecturas(ev, m, servidorConfianza, asuntoLargo);
    } catch (const ErrorConsultaSpam& e) {
        // One policy for every look-up that fails: the message is kept and recorded as not
        // judged, and the caller says so.
        return JuicioSpam{{false, EtiquetaSpam::noComprobado, -1, false}, {}, e.mensaje()};
    }
}

namespace {

JuicioSpam juzgarConLecturas(Evaluacion& ev, const TDatosEmail& m, bool servidorConfianza, bool asuntoLargo)
{
    const auto juicio = [&](VeredictoSpam v) { return JuicioSpam{std::move(v), ev.captura, {}}; };
    const bool emailConfianza = !comprobar(ev, TipoComprobacion::confianza, m.DESDE, m.ID);
    const bool asuntoConfianza = !emailConfianza && !comprobar(ev, TipoComprobacion::confianzaAsunto, m.ASUNTO, m.ID);
    if (emailConfianza || asuntoConfianza) {
        const QDateTime ahora = QDateTime::currentDateTime();
        actualizarIPConfianza(m.DESDE, m.IP, ahora);
        agregarAsuntoConfianza(m.ASUNTO, m.DESDE, QStringLiteral("S"), ahora);
        // A trusted sender's mail is good mail to learn from; a trusted subject may come from anyone.
        if (emailConfianza)
            aprenderPuntuacion(m, false);
        return juicio({false, EtiquetaSpam::confianza});
    }
    if (servidorConfianza)
        return juicio({false, EtiquetaSpam::confianza});

    if (comprobar(ev, TipoCriterio::ip, m.IP, m.ID))
        return juicio({true, EtiquetaSpam::ip});
    if (comprobar(ev, TipoCriterio::desde, m.DESDE, m.ID))
        return juicio({true, EtiquetaSpam::emailOrigen});
    if (asuntoLargo && comprobar(ev, TipoCriterio::asunto, m.ASUNTO, m.ID))
        return juicio({true, EtiquetaSpam::asunto});
    if (comprobar(ev, TipoCriterio::adjunto, m.ADJUNTO, m.ID))
        return juicio({true, EtiquetaSpam::adjunto});
    if (comprobar(ev, TipoCriterio::desdeNombre, m.DESDENOMBRE, m.ID))
        return juicio({true, EtiquetaSpam::desdeNombre});
    if (comprobar(ev, TipoCriterio::detalle, m.DETALLE, m.ID))
        return juicio({true, EtiquetaSpam::detalle});
    if (configuracion.spamSiAsuntoRemitenteBlanco && m.DESDE.isEmpty() && m.DESDENOMBRE.isEmpty() && m.ASUNTO.isEmpty())
        return juicio({true, EtiquetaSpam::sinDatos});

    if (const std::optional<ResultadoPuntuacion> r = puntuarMensaje(m)) {
        const double p = r->probabilidad;
        const double porcentaje = p * 100.0;
        if (porcentaje >= configuracion.puntuacionUmbralDudoso)
            guardarPuntuacionRecibido(m.ID, p);
        // The probability rounds to 1 long before the evidence is overwhelming: deletion on
        // the score alone is the user's choice and is decided on the evidence.
        if (porcentaje >= configuracion.puntuacionUmbralSpam)
            return juicio({true, EtiquetaSpam::puntuacion, p, configuracion.puntuacionEliminar && evidenciaParaEliminar(*r)});
        if (porcentaje >= configuracion.puntuacionUmbralDudoso)
            return juicio({false, EtiquetaSpam::dudoso, p});
        return juicio({false, EtiquetaSpam::ninguna, p});
    }
    return juicio({false, EtiquetaSpam::ninguna});
}

} // namespace

void aprenderDeSpam(const TDatosEmail& m)
{
    const bool activo = configuracion.activarReglaAutomatica;
    const auto aprender = [&](bool ajuste, const QString& valor, const QString& tipo) {
        if (ajuste && !valor.isEmpty())
            agregarCriterioSpam(valor, tipo, true, false, activo);
    };
    // Local relays' addresses are in nearly every message: as a criterion they would catch all the mail.
    if (configuracion.anadirIPSiSpam && !m.IP.isEmpty() && !ipConDireccionPublica(m.IP, lineasDeDetalle(m.DETALLE)))
        sucesoInfoNoImportante([&] {
            return QStringLiteral("La IP ") + m.IP + QStringLiteral(" no se ha añadido a Spam por no contener ninguna dirección pública");
        });
    else
        aprender(configuracion.anadirIPSiSpam, m.IP, TipoCriterio::ip);
    aprender(configuracion.anadirDesdeSiSpam, m.DESDE, TipoCriterio::desde);
    if (configuracion.anadirDesdeNombreSiSpam && !m.DESDENOMBRE.isEmpty()) {
        if (configuracion.spamNoSpamSiDesdeNombreConfianza && contarConfianza(m.DESDENOMBRE, QStringLiteral("NOMBRE")))
            sucesoInfoNoImportante([&] {
                return QStringLiteral("El nombre del origen de email ") + m.DESDENOMBRE
                    + QStringLiteral(" no se ha añadido a Spam por pertenecer a un email de Confianza");
            });
        else
            agregarCriterioSpam(m.DESDENOMBRE, TipoCriterio::desdeNombre, true, false, activo);
    }
    aprender(configuracion.anadirAsuntoSiSpam, m.ASUNTO, TipoCriterio::asunto);
    aprender(configuracion.anadirAdjuntoSiSpam, m.ADJUNTO, TipoCriterio::adjunto);
}

void registrarAplicacionRegla(qint64 idRegla, const QString& idEmail, const QString& operador, const QString& tipo,
    const QString& dato, const QDateTime& fecha)
{
    md->ejecutarPreparada(SentenciaSpam::registrarAplicacion, parametrosAplicacion(idRegla, idEmail, operador, tipo, dato, fecha));
}

void actualizarUltimoUsoCriterio(qint64 idRegla, const QDateTime& fecha)
{
    md->ejecutarPreparada(SentenciaSpam::actualizarUltimoUso, parametrosUltimoUso(idRegla, fecha));
}
