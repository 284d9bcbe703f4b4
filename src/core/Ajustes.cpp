/*
 * Holds the one table of settings and the generic code that moves each setting between the
 * settings file, the record TConfiguracion and the dialog's ValoresConfiguracion. The small
 * factories build one Ajuste per key, and the && builder methods add its special cases. ajustes()
 * builds the table once, and the readers, the writer and both constructors walk it in its order.
 * leerRegistro and leerDialogo take each key's text from a DocumentoIni and convert it by kind
 * through leido, textoParaFichero turns a dialog value back into file text, and a kind that does
 * not fit its field's type only shows up as an exception at run time.
 */
#include "core/Ajustes.h"

#include "core/Conversiones.h"
#include "core/FicheroIni.h"
#include "core/Rutas.h"

namespace {

using C = TConfiguracion;
using V = ValoresConfiguracion;
using Defecto = std::variant<bool, int, double, QString>;

// The alternative held by registro and dialogo follows the type of the member pointer passed in.
// The key is decoded as UTF-8 because keys carry accented letters such as "Autenticación"; the
// control name is taken as Latin-1.
Ajuste ajuste(const QString& seccion, const char* clave, TipoAjuste tipo, decltype(Ajuste::registro) registro,
    Defecto defecto, decltype(Ajuste::dialogo) dialogo, const char* control)
{
    Ajuste a;
    a.seccion = seccion;
    a.clave = QString::fromUtf8(clave);
    a.tipo = tipo;
    a.registro = registro;
    a.defecto = std::move(defecto);
    a.dialogo = dialogo;
    a.control = QString::fromLatin1(control);
    return a;
}

Ajuste marca(const QString& s, const char* k, bool C::*r, bool d, bool V::*v, const char* control)
{
    // The bool default goes into Defecto as a bool, which is what leido and both constructors
    // later fetch with std::get<bool>.
    return ajuste(s, k, TipoAjuste::Booleano, r, d, v, control);
}

Ajuste numero(const QString& s, const char* k, int C::*r, int d, QString V::*v, const char* control, CampoConfiguracion campo)
{
    // Every whole number gets a campo, so that a text that is no number can send the user back to
    // its control when the dialog is accepted.
    return ajuste(s, k, TipoAjuste::Entero, r, d, v, control).conCampo(campo);
}

Ajuste porcentaje(const QString& s, const char* k, double C::*r, double d, QString V::*v, const char* control)
{
    // d is already a double here, so a literal such as 20 is stored as 20.0 and std::get<double>
    // in leido finds it.
    return ajuste(s, k, TipoAjuste::Porcentaje, r, d, v, control);
}

Ajuste texto(const QString& s, const char* k, QString C::*r, const QString& d, QString V::*v, const char* control)
{
    return ajuste(s, k, TipoAjuste::Cadena, r, d, v, control);
}

Ajuste contrasena(const QString& s, const char* k, QString C::*r, QString V::*v, const char* control)
{
    // A password's default is always the empty text; leido passes it through descifrarContrasena
    // when the key is missing.
    return ajuste(s, k, TipoAjuste::Contrasena, r, QString(), v, control);
}

QString carpetaAdjuntos()
{
    // Used only as defectoCalculado, so it is called on each read of the attachment folder and
    // never at construction.
    return Rutas::carpeta() + QStringLiteral("Adjuntos");
}

// Asked at every start: what is stored stays as it is.
bool sinPedirUsuario(const V& v)
{
    // Feeds escritoSi below: when the user is asked at start, the user and password entries are
    // left out of what the dialog writes.
    return !v.bdPedirUsuario;
}

// Called only by ajustes(). Each factory call fixes the key, kind, both defaults and control of
// one entry, and the push_back order is the order every walk over the table follows.
std::vector<Ajuste> construirTabla()
{
    using namespace Seccion;
    using CC = CampoConfiguracion;
    std::vector<Ajuste> t;
    t.push_back(marca(historico, "Guardar - No Spam", &C::historicoGuardarNoSpam, false, &V::historicoGuardarNoSpam, "opHistoricoNoSpam"));
    t.push_back(marca(historico, "Guardar - Spam", &C::historicoGuardarSpam, false, &V::historicoGuardarSpam, "opHistoricoSpam"));
    t.push_back(marca(historico, "Guardar - Confianza", &C::historicoGuardarConfianza, false, &V::historicoGuardarConfianza,
        "opHistoricoConfianza"));

    // With no key in the file the record gets 20 minutes while the dialog shows 15. An emptied
    // field is written as "0" instead of being refused.
    t.push_back(numero(programacion, "Intervalo", &C::intervaloMinutos, 20, &V::intervaloMinutos, "txtMinutos", CC::Minutos)
                    .conDefectoDialogo(15)
                    .conVacioComoCero());
    t.push_back(marca(programacion, "Sonido", &C::sonido, false, &V::sonido, "opEjecutarSonido"));
    t.push_back(marca(programacion, "Comprobar al inicio", &C::comprobarAlInicio, false, &V::comprobarAlInicio, "opComprobarEjecutar"));
    t.push_back(marca(programacion, "Minimizado", &C::minimizado, false, &V::minimizado, "opMinimizada"));
    t.push_back(marca(programacion, "Visualizar", &C::visualizarAviso, false, &V::visualizarAviso, "opVisualizar"));

    t.push_back(texto(proxy, "Proxy Servidor", &C::proxyServidor, {}, &V::proxyServidor, "txtProxyServidor"));
    t.push_back(marca(proxy, "Autenticación", &C::autenticacion, false, &V::autenticacion, "opServidorAutenticacion"));
    t.push_back(texto(proxy, "Usuario Servidor", &C::usuarioServidor, {}, &V::usuarioServidor, "txtNombreUsuarioS"));
    t.push_back(contrasena(proxy, "Contraseña Servidor", &C::contrasenaServidor, &V::contrasenaServidor, "txtContrasenaS"));

    // The proxy's port lives here, not in "Proxy".
    t.push_back(numero(opcionesGenerales, "Puerto", &C::puerto, 110, &V::puerto, "txtPuerto", CC::Puerto).conVacioComoCero());
    t.push_back(marca(opcionesGenerales, "Descargar adjuntos", &C::descargarAdjuntos, false, &V::descargarAdjuntos, "opDescargarAdjuntos"));
    t.push_back(marca(opcionesGenerales, "Descargar contenido", &C::descargarContenido, false, &V::descargarContenido,
        "opDescargarContenido"));
    t.push_back(marca(opcionesGenerales, "Exigir TLS", &C::exigirTLS, false, &V::exigirTLS, "opExigirTLS"));
    t.push_back(texto(opcionesGenerales, "Certificados de confianza", &C::certificadosConfianza, {}, &V::certificadosConfianza,
        "txtCertificadosConfianza")
                    .conRecorte());

    t.push_back(marca(guardarLog, "Errores importante", &C::logErroresImportante, true, &V::logErroresImportante,
        "opGuardarLogErroresImportante"));
    t.push_back(marca(guardarLog, "Errores no importante", &C::logErroresNoImportante, false, &V::logErroresNoImportante,
        "opGuardarLogErroresNoImportante"));
    t.push_back(marca(guardarLog, "Información importante", &C::logInfoImportante, true, &V::logInfoImportante,
        "opGuardarLogInfoImportante"));
    t.push_back(marca(guardarLog, "Información no importante", &C::logInfoNoImportante, false, &V::logInfoNoImportante,
        "opGuardarLogInfoNoImportante"));

    t.push_back(marca(spam, "Comprobar Spam", &C::comprobarSpamActivo, true, &V::comprobarSpamActivo, "opComprobarSpam"));
    t.push_back(marca(spam, "Eliminar Spam", &C::eliminarSpam, false, &V::eliminarSpam, "opEliminarSpam"));
    t.push_back(marca(spam, "Añadir Asunto si Spam", &C::anadirAsuntoSiSpam, false, &V::anadirAsuntoSiSpam, "opSpamAutoAsunto"));
    t.push_back(marca(spam, "Añadir Desde si Spam", &C::anadirDesdeSiSpam, false, &V::anadirDesdeSiSpam, "opSpamAutoDesde"));
    t.push_back(marca(spam, "Añadir IP si Spam", &C::anadirIPSiSpam, false, &V::anadirIPSiSpam, "opSpamAutoIP"));
    t.push_back(marca(spam, "Añadir Adjunto si Spam", &C::anadirAdjuntoSiSpam, false, &V::anadirAdjuntoSiSpam, "opSpamAutoAdjunto"));
    t.push_back(marca(spam, "Añadir Desde (nombre) si Spam", &C::anadirDesdeNombreSiSpam, false, &V::anadirDesdeNombreSiSpam,
        "opSpamAutoDesdeNombre"));
    t.push_back(marca(spam, "Spam - Quitar Email confianza", &C::spamQuitarEmailConfianza, true, &V::spamQuitarEmailConfianza,
        "opSpamEmailConfianzaQuitar"));
    t.push_back(marca(spam, "Spam - No Spam si Desde Nombre Confianza", &C::spamNoSpamSiDesdeNombreConfianza, true,
        &V::spamNoSpamSiDesdeNombreConfianza, "opSpamDesdeNombreConfianzaNoPermitir"));
    t.push_back(marca(spam, "Spam - No Spam si IP Confianza", &C::spamNoSpamSiIPConfianza, true, &V::spamNoSpamSiIPConfianza,
        "opSpamIPConfianzaNoPermitir"));
    // There is no conVacioComoCero here, so an empty field reaches convertirEntero as it is.
    t.push_back(numero(spam, "Spam - Nº caracteres mínimo para añadir asunto a Spam", &C::spamMinCaracteresAsunto, 6,
        &V::spamMinCaracteresAsunto, "txtSpamNumCaracteres", CC::SpamNumCaracteres));
    t.push_back(marca(spam, "Confianza - Quitar Asunto", &C::confianzaQuitarAsunto, false, &V::confianzaQuitarAsunto,
        "opSpamConfianzaAsunto"));
    t.push_back(marca(spam, "Confianza - Quitar IP", &C::confianzaQuitarIP, true, &V::confianzaQuitarIP, "opSpamConfianzaIP"));
    t.push_back(marca(spam, "Confianza - Quitar Nombre", &C::confianzaQuitarNombre, true, &V::confianzaQuitarNombre,
        "opSpamConfianzaNombre"));
    t.push_back(marca(spam, "Confianza - Quitar Email", &C::confianzaQuitarEmail, true, &V::confianzaQuitarEmail,
        "opSpamConfianzaEmail"));
    t.push_back(marca(spam, "Activar regla automática", &C::activarReglaAutomatica, true, &V::activarReglaAutomatica,
        "opSpamAutoActivar"));
    t.push_back(marca(spam, "Spam si asunto y remitente en blanco", &C::spamSiAsuntoRemitenteBlanco, false,
        &V::spamSiAsuntoRemitenteBlanco, "opSpamAsuntoRemitBlanco"));

    t.push_back(marca(papelera, "Guardar copia", &C::papeleraGuardarCopia, true, &V::papeleraGuardarCopia, "opPapeleraGuardarCopia"));
    t.push_back(numero(papelera, "Días", &C::papeleraDias, 30, &V::papeleraDias, "txtPapeleraDias", CC::PapeleraDias)
                    .conVacioComoCero());
    t.push_back(marca(puntuacion, "Activar puntuación", &C::puntuacionActiva, true, &V::puntuacionActiva, "opPuntuacionActiva"));
    // A file value outside 0 to 100, or one that is no number, falls back to 20 through
    // leerPorcentaje.
    t.push_back(porcentaje(puntuacion, "Umbral dudoso", &C::puntuacionUmbralDudoso, 20, &V::puntuacionUmbralDudoso,
        "txtPuntuacionDudoso")
                    .conCampo(CC::UmbralDudoso));
    // A file holding "99,7" reads as 99.7, and "150" falls back to the default 99.7.
    t.push_back(porcentaje(puntuacion, "Umbral spam", &C::puntuacionUmbralSpam, 99.7, &V::puntuacionUmbralSpam, "txtPuntuacionSpam")
                    .conCampo(CC::UmbralSpam));
    // Off: the score alone marks spam but never deletes it.
    t.push_back(marca(puntuacion, "Eliminar por puntuación", &C::puntuacionEliminar, false, &V::puntuacionEliminar,
        "opPuntuacionEliminar"));
    t.push_back(numero(puntuacion, "Mínimo aprendidos spam", &C::puntuacionMinimoSpam, 200, &V::puntuacionMinimoSpam,
        "txtPuntuacionMinimoSpam", CC::MinimoSpam));
    t.push_back(numero(puntuacion, "Mínimo aprendidos correctos", &C::puntuacionMinimoCorrectos, 200,
        &V::puntuacionMinimoCorrectos, "txtPuntuacionMinimoCorrectos", CC::MinimoCorrectos));

    // Two keys "Descargar adjuntos": this one is the viewer's, the other the check's.
    t.push_back(marca(visualizarEmail, "Mostrar adjuntos", &C::visualizarMostrarAdjuntos, false, &V::visualizarMostrarAdjuntos,
        "opVisualizarEmailMostrarAdjuntos"));
    t.push_back(marca(visualizarEmail, "Descargar adjuntos", &C::visualizarDescargarAdjuntos, false,
        &V::visualizarDescargarAdjuntos, "opVisualizarEmailDescargarAdjuntos"));
    // The defaults are empty, but the constructors skip this entry and leido uses carpetaAdjuntos
    // whenever the key is absent.
    t.push_back(texto(visualizarEmail, "Ubicación adjuntos", &C::ubicacionAdjuntos, {}, &V::ubicacionAdjuntos,
        "txtVisualizarEmailUbicacionAdjuntos")
                    .conDefectoCalculado(carpetaAdjuntos));

    // Only the status bar reads it; nothing writes it but a hand editing the file.
    t.push_back(ajuste(baseDatos, "Tipo BD Paradox", TipoAjuste::Booleano, &C::tipoBDParadox, true, std::monostate{}, ""));
    t.push_back(marca(baseDatos, "Tipo BD MySQL", &C::tipoBDMySQL, false, &V::tipoBDMySQL, "opBDMySQL"));
    t.push_back(marca(baseDatos, "Tipo BD MySQL - Pedir usuario al inicio", &C::bdPedirUsuario, false, &V::bdPedirUsuario,
        "opBDMySQLPedirUsuario"));
    t.push_back(texto(baseDatos, "Tipo BD MySQL - Nombre BD", &C::bdNombre, {}, &V::bdNombre, "txtBDMySQLNombreBD"));
    t.push_back(texto(baseDatos, "Tipo BD MySQL - Servidor", &C::bdServidor, {}, &V::bdServidor, "txtBDMySQLServidor"));
    t.push_back(texto(baseDatos, "Tipo BD MySQL - Protocolo", &C::bdProtocolo, QStringLiteral("mysql-4.1"), &V::bdProtocolo,
        "txtMySQLProtocolo"));
    // Text, turned into a number only when connecting.
    t.push_back(texto(baseDatos, "Tipo BD MySQL - Puerto", &C::bdPuerto, QStringLiteral("3306"), &V::bdPuerto, "txtMySQLPuerto"));
    // With "Pedir usuario al inicio" ticked, accepting the dialog leaves the user and password
    // already in the file untouched.
    t.push_back(texto(baseDatos, "Tipo BD MySQL - Usuario", &C::bdUsuario, {}, &V::bdUsuario, "txtBDMySQLUsuario")
                    .escritoSi(sinPedirUsuario));
    t.push_back(contrasena(baseDatos, "Tipo BD MySQL - Contraseña", &C::bdContrasena, &V::bdContrasena, "txtBDMySQLContrasena")
                    .escritoSi(sinPedirUsuario)
                    .conCampo(CC::Contrasena));
    return t;
}

// The value of the file for a record field, with the given default.
template <typename T>
T leido(const Ajuste& a, const std::optional<QString>& valor, const Defecto& defecto)
{
    // Each case returns only when T matches the entry's kind; if constexpr drops the return for
    // every other T, so a mismatch breaks out to the throw. For example, an Entero entry on a bool
    // field throws at the first load.
    switch (a.tipo) {
    case TipoAjuste::Booleano:
        if constexpr (std::is_same_v<T, bool>)
            return FicheroIni::booleano(valor, std::get<bool>(defecto));
        break;
    case TipoAjuste::Entero:
        if constexpr (std::is_same_v<T, int>)
            return FicheroIni::entero(valor, std::get<int>(defecto));
        break;
    case TipoAjuste::Porcentaje:
        if constexpr (std::is_same_v<T, double>)
            return leerPorcentaje(valor.value_or(QString()), std::get<double>(defecto));
        break;
    case TipoAjuste::Cadena:
        if constexpr (std::is_same_v<T, QString>)
            return valor.value_or(a.defectoCalculado ? a.defectoCalculado() : std::get<QString>(defecto));
        break;
    case TipoAjuste::Contrasena:
        if constexpr (std::is_same_v<T, QString>)
            return descifrarContrasena(valor.value_or(std::get<QString>(defecto)), claveCifrado);
        break;
    }
    throw std::logic_error("settings table: a kind that does not match its field");
}

// A value as the dialog's text: whole numbers and percentages in decimal.
QString comoTexto(const std::variant<bool, int, double, QString>& v)
{
    // Used for the dialog's defaults of text fields; a bool default would reach std::get<QString>
    // and throw.
    if (const int* n = std::get_if<int>(&v))
        return QString::number(*n);
    if (const double* d = std::get_if<double>(&v))
        return QString::number(*d);
    return std::get<QString>(v);
}

// The dialog's value of a setting, from the file's text or the dialog's default.
template <typename T>
T leidoDialogo(const Ajuste& a, const std::optional<QString>& valor)
{
    // defectoDialogo wins when set: a file without "Intervalo" gives the dialog 15, not the
    // record's 20.
    const Defecto& defecto = a.defectoDialogo ? *a.defectoDialogo : a.defecto;
    if constexpr (std::is_same_v<T, bool>) {
        return leido<bool>(a, valor, defecto);
    } else {
        switch (a.tipo) {
        // The file text is read as an int and written back in decimal, so the dialog shows the
        // same number that the record would hold.
        case TipoAjuste::Entero: return QString::number(leido<int>(a, valor, defecto));
        case TipoAjuste::Porcentaje: return QString::number(leido<double>(a, valor, defecto));
        default: return leido<QString>(a, valor, defecto);
        }
    }
}

} // namespace

// Every builder is &&-qualified, so it only chains on the temporary a factory returns; each one
// moves the entry out with one more case set.
Ajuste Ajuste::conDefectoDialogo(std::variant<bool, int, double, QString> d) &&
{
    defectoDialogo = std::move(d);
    return std::move(*this);
}

Ajuste Ajuste::conDefectoCalculado(QString (*f)()) &&
{
    defectoCalculado = f;
    return std::move(*this);
}

Ajuste Ajuste::conVacioComoCero() &&
{
    vacioEsCero = true;
    return std::move(*this);
}

Ajuste Ajuste::conCampo(CampoConfiguracion c) &&
{
    campo = c;
    return std::move(*this);
}

Ajuste Ajuste::conRecorte() &&
{
    recortado = true;
    return std::move(*this);
}

// A null seEscribe, the default, means the entry is always written.
Ajuste Ajuste::escritoSi(bool (*f)(const ValoresConfiguracion&)) &&
{
    seEscribe = f;
    return std::move(*this);
}

const std::vector<Ajuste>& ajustes()
{
    // Built on the first call and shared after that; a static local is initialised only once, even
    // when calls come from several threads.
    static const std::vector<Ajuste> tabla = construirTabla();
    return tabla;
}

void leerRegistro(const DocumentoIni& documento, TConfiguracion& registro)
{
    for (const Ajuste& a : ajustes()) {
        // One lookup per entry; a missing key arrives as nullopt and leido replaces it with a
        // default.
        const std::optional<QString> valor = documento.valor(a.seccion, a.clave);
        std::visit([&](auto campo) {
            using T = std::remove_reference_t<decltype(registro.*campo)>;
            // The visit picks the field's type at compile time for each alternative, so T is
            // exactly the type of the record's member.
            registro.*campo = leido<T>(a, valor, a.defecto);
        }, a.registro);
    }
}

void leerDialogo(const DocumentoIni& documento, ValoresConfiguracion& valores)
{
    for (const Ajuste& a : ajustes()) {
        std::visit([&](auto campo) {
            // Entries without a dialog field, such as "Tipo BD Paradox", are skipped here.
            if constexpr (!std::is_same_v<decltype(campo), std::monostate>) {
                using T = std::remove_reference_t<decltype(valores.*campo)>;
                valores.*campo = leidoDialogo<T>(a, documento.valor(a.seccion, a.clave));
            }
        }, a.dialogo);
    }
}

std::optional<QString> textoParaFichero(const Ajuste& a, const ValoresConfiguracion& v)
{
    // No text is returned when the dialog has no field for this entry, or when its escritoSi test
    // fails for these values.
    if (std::holds_alternative<std::monostate>(a.dialogo) || (a.seEscribe && !a.seEscribe(v)))
        return std::nullopt;
    // Booleans are the only non-text dialog fields; every other alternative left is a QString
    // member.
    if (const auto* campo = std::get_if<bool ValoresConfiguracion::*>(&a.dialogo))
        return FicheroIni::textoBooleano(v.**campo);
    const QString& texto = v.*std::get<QString ValoresConfiguracion::*>(a.dialogo);
    switch (a.tipo) {
    // With vacioEsCero an empty field becomes "0" before conversion, so "Intervalo" left blank is
    // written as 0.
    case TipoAjuste::Entero: return QString::number(convertirEntero(a.vacioEsCero && texto.isEmpty() ? QStringLiteral("0") : texto));
    // "99,7" is written as "99.7"; a text outside 0 to 100 is written as "0".
    case TipoAjuste::Porcentaje: return QString::number(leerPorcentaje(texto, 0));
    // The file holds the scrambled form, and leido reverses it on the next read.
    case TipoAjuste::Contrasena: return cifrarContrasena(texto, claveCifrado);
    // Cadena text is written exactly as the dialog holds it.
    default: return texto;
    }
}

TConfiguracion::TConfiguracion()
{
    for (const Ajuste& a : ajustes()) {
        // A default worked out from the executable's place waits for the first load.
        if (a.defectoCalculado)
            continue;
        std::visit([&](auto campo) {
            using T = std::remove_reference_t<decltype(this->*campo)>;
            // std::get<T> requires the default's alternative to match the field's type and throws
            // if it does not.
            this->*campo = std::get<T>(a.defecto);
        }, a.registro);
    }
}

ValoresConfiguracion::ValoresConfiguracion()
{
    for (const Ajuste& a : ajustes()) {
        if (a.defectoCalculado)
            continue;
        // The same preference as in leidoDialogo, so a fresh dialog starts with 15 minutes.
        const Defecto& defecto = a.defectoDialogo ? *a.defectoDialogo : a.defecto;
        std::visit([&](auto campo) {
            // Text fields get their defaults through comoTexto; monostate entries fall through
            // both branches and are left untouched.
            if constexpr (std::is_same_v<decltype(campo), bool ValoresConfiguracion::*>)
                this->*campo = std::get<bool>(defecto);
            else if constexpr (std::is_same_v<decltype(campo), QString ValoresConfiguracion::*>)
                this->*campo = comoTexto(defecto);
        }, a.dialogo);
    }
}
