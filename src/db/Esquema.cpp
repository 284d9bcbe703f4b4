/*
 * Holds the fixed description of the program's 13 tables: each column's name, type, length,
 * display title and whether it is autonumeric. construir builds the list once and tablas keeps it
 * in a function-local static. The lookups hand out pointers into that list, which stay valid for
 * the rest of the program. Names of tables and columns match without regard to case, and recortar
 * and comoEnColumna cut text values to the declared length.
 */
#include "db/Esquema.h"

namespace {

// Shorthand for one column: the arguments fill Columna's fields in declaration order, and
// autonumerica is false unless it is passed.
Columna c(const char* nombre, TipoColumna tipo, int longitud, const char* titulo, bool autonumerica = false)
{
    // Both texts are decoded as UTF-8, so titles such as 'Tamaño' or 'Nº' keep their letters only
    // while this source is stored in UTF-8.
    return Columna{QString::fromUtf8(nombre), tipo, longitud, QString::fromUtf8(titulo), autonumerica};
}

QList<Tabla> construir()
{
    using T = TipoColumna;
    // The 13 tables come in a fixed order, and each table's columns are in the order shown. The
    // same column may sit at a different place in related tables, as TAMANO does in recibidos and
    // historico. An empty title makes tituloDe show the column name instead. recibidos and
    // historico mark IDAUTO as autonumeric and most other tables mark ID, while historicoalm,
    // criteriosspamalm, historicolog and aplicacionreglaalm mark none. Date, number and long-text
    // columns are declared with length 0, so recortar leaves them alone.
    return {
        Tabla{QStringLiteral("recibidos"), {
            c("ID", T::Texto, 250, ""),
            c("FECHA", T::FechaHora, 0, "Fecha"),
            c("ASUNTO", T::Texto, 250, "Asunto"),
            c("TAMANO", T::Real, 0, "Tamaño"),
            c("ADJUNTO", T::Texto, 250, "Adjunto"),
            c("IP", T::Texto, 50, ""),
            c("PARA", T::Texto, 250, "Para"),
            c("POP3", T::Texto, 100, ""),
            c("USUARIO", T::Texto, 100, "Usuario"),
            c("CONTRASENA", T::Texto, 100, "Contraseña"),
            c("SPAM", T::Marca, 1, "Spam"),
            c("ELIMINADO", T::Marca, 1, "Eliminado"),
            c("DETALLE", T::TextoLargo, 0, "Detalle"),
            c("TIPOREGLA", T::Texto, 100, "Tipo regla"),
            c("IDAUTO", T::Entero64, 0, "ID Auto", true),
            c("FECHAELIMINACION", T::FechaHora, 0, "F. Eliminación"),
            c("FECHALECTURA", T::FechaHora, 0, "F. Lectura"),
            c("DESDE", T::Texto, 100, "Desde"),
            c("CONTENIDO1", T::TextoLargo, 0, "Contenido 1"),
            c("CONTENIDO2", T::TextoLargo, 0, "Contenido 2"),
            c("CONTENIDO3", T::TextoLargo, 0, "Contenido 3"),
            c("SERVIDOR", T::Texto, 100, "Servidor"),
            c("NUMERO", T::Entero64, 0, "Nº"),
            c("DESDENOMBRE", T::Texto, 250, "Desde (nombre)"),
            c("EMAILPARA", T::Texto, 250, "Para"),
            c("CONTENIDO4", T::TextoLargo, 0, "Contenido 4"),
            c("CONTENIDO5", T::TextoLargo, 0, "Contenido 5"),
            c("CONTENIDO6", T::TextoLargo, 0, "Contenido 6"),
        }},
        Tabla{QStringLiteral("historico"), {
            c("ID", T::Texto, 250, ""),
            c("FECHA", T::FechaHora, 0, "Fecha"),
            c("ASUNTO", T::Texto, 250, "Asunto"),
            c("ADJUNTO", T::Texto, 250, "Adjuntos"),
            c("IP", T::Texto, 50, ""),
            c("PARA", T::Texto, 250, "Para"),
            c("POP3", T::Texto, 100, "S. POP3"),
            c("USUARIO", T::Texto, 100, "Usuario"),
            c("CONTRASENA", T::Texto, 100, "Contraseña"),
            c("SPAM", T::Marca, 1, "Spam"),
            c("ELIMINADO", T::Marca, 1, "Eliminado"),
            c("DETALLE", T::TextoLargo, 0, "Detalle"),
            c("TIPOREGLA", T::Texto, 100, "Tipo regla"),
            c("IDAUTO", T::Entero64, 0, "ID auto", true),
            c("FECHAELIMINACION", T::FechaHora, 0, "F. eliminación"),
            c("FECHALECTURA", T::FechaHora, 0, "F. Lectura"),
            c("DESDE", T::Texto, 100, "Desde"),
            c("FECHAARCHIVO", T::FechaHora, 0, "F. Archivo"),
            c("CONTENIDO1", T::TextoLargo, 0, "Contenido 1"),
            c("CONTENIDO2", T::TextoLargo, 0, "Contenido 2"),
            c("CONTENIDO3", T::TextoLargo, 0, "Contenido 3"),
            c("SERVIDOR", T::Texto, 100, "Servidor"),
            c("NUMERO", T::Entero64, 0, "Nº"),
            c("DESDENOMBRE", T::Texto, 250, "Desde (nombre)"),
            c("EMAILPARA", T::Texto, 250, "Email (destinatario)"),
            c("CONTENIDO4", T::TextoLargo, 0, "Contenido 4"),
            c("CONTENIDO5", T::TextoLargo, 0, "Contenido 5"),
            c("CONTENIDO6", T::TextoLargo, 0, "Contenido 6"),
            c("TAMANO", T::Real, 0, ""),
        }},
        Tabla{QStringLiteral("historicoalm"), {
            c("ID", T::Texto, 250, ""),
            c("FECHA", T::FechaHora, 0, "Fecha"),
            c("ASUNTO", T::Texto, 250, "Asunto"),
            c("ADJUNTO", T::Texto, 250, "Adjuntos"),
            c("IP", T::Texto, 50, ""),
            c("PARA", T::Texto, 250, "Para"),
            c("POP3", T::Texto, 100, "S. POP3"),
            c("USUARIO", T::Texto, 100, "Usuario"),
            c("CONTRASENA", T::Texto, 100, "Contraseña"),
            c("SPAM", T::Marca, 1, "Spam"),
            c("ELIMINADO", T::Marca, 1, "Eliminado"),
            c("DETALLE", T::TextoLargo, 0, "Detalle"),
            c("TIPOREGLA", T::Texto, 100, "Tipo regla"),
            c("IDAUTO", T::Entero64, 0, "ID auto"),
            c("FECHAELIMINACION", T::FechaHora, 0, "F. eliminación"),
            c("FECHALECTURA", T::FechaHora, 0, "F. Lectura"),
            c("DESDE", T::Texto, 100, "Desde"),
            c("FECHAARCHIVO", T::FechaHora, 0, "F. Archivo"),
            c("CONTENIDO1", T::TextoLargo, 0, "Contenido 1"),
            c("CONTENIDO2", T::TextoLargo, 0, "Contenido 2"),
            c("CONTENIDO3", T::TextoLargo, 0, "Contenido 3"),
            c("SERVIDOR", T::Texto, 100, "Servidor"),
            c("NUMERO", T::Entero64, 0, "Nº"),
            c("DESDENOMBRE", T::Texto, 250, "Desde (nombre)"),
            c("EMAILPARA", T::Texto, 250, "Email (destinatario)"),
            c("CONTENIDO4", T::TextoLargo, 0, "Contenido 4"),
            c("CONTENIDO5", T::TextoLargo, 0, "Contenido 5"),
            c("CONTENIDO6", T::TextoLargo, 0, "Contenido 6"),
            c("TAMANO", T::Real, 0, ""),
        }},
        Tabla{QStringLiteral("confianza"), {
            c("ID", T::Entero64, 0, "", true),
            c("EMAIL", T::Texto, 250, "Email"),
            c("NOMBRE", T::Texto, 100, "Nombre"),
            c("FECHAALTA", T::FechaHora, 0, "F. Alta"),
            c("ACTIVO", T::Marca, 1, "Activo"),
            c("IP", T::Texto, 50, ""),
            c("FECHACAMBIOIP", T::FechaHora, 0, "F. Cambio IP"),
        }},
        Tabla{QStringLiteral("asuntoconfianza"), {
            c("ID", T::Entero64, 0, "", true),
            c("ASUNTO", T::Texto, 250, "Asunto"),
            c("EMAIL", T::Texto, 250, "Email"),
            c("FECHA", T::FechaHora, 0, "Fecha"),
            c("ACTIVO", T::Marca, 1, "Activo"),
        }},
        Tabla{QStringLiteral("criteriosspam"), {
            c("ID", T::Entero64, 0, "", true),
            c("TIPO", T::Texto, 100, "Tipo"),
            c("DATO", T::Texto, 250, "Dato"),
            c("OPERADOR", T::Texto, 20, "Operador"),
            c("FECHAALTA", T::FechaHora, 0, "Fecha alta"),
            c("ACTIVO", T::Marca, 1, "Activo"),
            c("FECHAULTIMOUSO", T::FechaHora, 0, ""),
        }},
        Tabla{QStringLiteral("criteriosspamalm"), {
            c("ID", T::Entero64, 0, ""),
            c("TIPO", T::Texto, 100, "Tipo"),
            c("DATO", T::Texto, 250, "Dato"),
            c("OPERADOR", T::Texto, 20, "Operador"),
            c("FECHAALTA", T::FechaHora, 0, "Fecha alta"),
            c("ACTIVO", T::Marca, 1, "Activo"),
            c("FECHAULTIMOUSO", T::FechaHora, 0, ""),
        }},
        Tabla{QStringLiteral("log"), {
            c("ID", T::Entero64, 0, "", true),
            c("FECHA", T::FechaHora, 0, "Fecha"),
            c("TEXTO", T::Texto, 255, "Texto"),
            c("TIPO", T::Texto, 20, "Tipo"),
        }},
        Tabla{QStringLiteral("historicolog"), {
            c("ID", T::Entero64, 0, ""),
            c("FECHA", T::FechaHora, 0, "Fecha"),
            c("TEXTO", T::Texto, 255, "Texto"),
            c("TIPO", T::Texto, 20, "Tipo"),
        }},
        Tabla{QStringLiteral("cuentas"), {
            c("ID", T::Entero64, 0, "", true),
            c("EMAIL", T::Texto, 250, "Email"),
            c("IDENTIFICATIVO", T::Texto, 45, "Identificativo"),
            c("POP3", T::Texto, 100, "S. POP3"),
            c("USUARIO", T::Texto, 100, "Usuario"),
            c("CONTRASENA", T::Texto, 100, "Contraseña"),
            c("PREDETERMINADA", T::Marca, 1, "Predeterminada"),
            c("ACTIVA", T::Marca, 1, "Activa"),
            c("FECHAALTA", T::FechaHora, 0, "F. Alta"),
        }},
        Tabla{QStringLiteral("servidorespop"), {
            c("ID", T::Entero64, 0, "", true),
            c("NOMBRE", T::Texto, 50, "Nombre"),
            c("IP", T::Texto, 45, ""),
            c("CONFIANZA", T::Marca, 1, "Confianza"),
            c("FECHAALTA", T::FechaHora, 0, "F. alta"),
        }},
        Tabla{QStringLiteral("aplicacionregla"), {
            c("ID", T::Entero64, 0, "", true),
            c("IDREGLA", T::Entero64, 0, "ID Regla"),
            c("FECHAULTIMA", T::FechaHora, 0, "Fecha última"),
            c("DATO", T::Texto, 250, "Dato"),
            c("OPERADOR", T::Texto, 20, "Operador"),
            c("TIPO", T::Texto, 100, "Tipo"),
            c("IDEMAIL", T::Texto, 250, "ID Email"),
        }},
        Tabla{QStringLiteral("aplicacionreglaalm"), {
            c("ID", T::Entero64, 0, ""),
            c("IDREGLA", T::Entero64, 0, "ID Regla"),
            c("FECHAULTIMA", T::FechaHora, 0, "Fecha última"),
            c("DATO", T::Texto, 250, "Dato"),
            c("OPERADOR", T::Texto, 20, "Operador"),
            c("TIPO", T::Texto, 100, "Tipo"),
            c("IDEMAIL", T::Texto, 250, "ID Email"),
        }},
    };
}

} // namespace

// Linear search in declaration order that compares names without regard to case, so 'email' finds
// EMAIL. The first match wins, and nullptr means there is no such column.
const Columna* Tabla::columna(const QString& nombreColumna) const
{
    for (const Columna& col : columnas)
        if (col.nombre.compare(nombreColumna, Qt::CaseInsensitive) == 0)
            return &col;
    return nullptr;
}

// The lookup is case-insensitive, so asking recibidos for 'fecha' gives 'Fecha'.
QString Tabla::tituloDe(const QString& nombreColumna) const
{
    const Columna* col = columna(nombreColumna);
    // An unknown name comes back exactly as it was asked for, case included.
    if (!col)
        return nombreColumna;
    // ID, IP and POP3 in recibidos have empty titles and so are shown by their names.
    return col->titulo.isEmpty() ? col->nombre : col->titulo;
}

namespace Esquema {

const QList<Tabla>& tablas()
{
    // Built on the first call only. C++ runs this initialisation once even when several threads
    // call at the same time. The list lives until the program ends, which keeps the pointers
    // handed out by tabla and Tabla::columna valid.
    static const QList<Tabla> todas = construir();
    return todas;
}

// The same case-insensitive linear search as Tabla::columna, over the 13 tables: 'Log' finds log,
// and an unknown name gives nullptr.
const Tabla* tabla(const QString& nombre)
{
    for (const Tabla& t : tablas())
        if (t.nombre.compare(nombre, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Only Texto and Marca columns with a positive length are cut, and the length counts UTF-16 code
// units, as QString::size does.
QString recortar(const Columna& c, const QString& valor)
{
    // Example: IP in confianza has length 50, so a 60-unit address keeps its first 50. A value at
    // or under the length, or one in a FechaHora, Real or TextoLargo column, comes back unchanged.
    if ((c.tipo == TipoColumna::Texto || c.tipo == TipoColumna::Marca) && c.longitud > 0 && valor.size() > c.longitud)
        return valor.left(c.longitud);
    return valor;
}

} // namespace Esquema

// Applies recortar by table and column name. When either name is unknown to the schema, the value
// is returned as it came, uncut.
QString comoEnColumna(const QString& tabla, const QString& columna, const QString& valor)
{
    const Tabla* t = Esquema::tabla(tabla);
    // The column is looked up only when the table was found.
    const Columna* c = t ? t->columna(columna) : nullptr;
    return c ? Esquema::recortar(*c, valor) : valor;
}
