#include "spam/ClavesUnicas.h"

#include "core/Errores.h"
#include "db/RegistroSucesos.h"
#include "db/Tmd.h"
#include "db/Transaccion.h"
#include "spam/Puntuacion.h"

#include <QMap>
#include <QSqlQuery>

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

// A key: its table, its name and columns, and the column that numbers the table's rows.
struct ClaveUnica {
    QString tabla;
    QString nombre;
    QStringList columnas;
    QString numero;
};

// In this order: folding the criteria points their catches at the criteria that stay,
// which may make catches repeat until those are folded in turn.
const QList<ClaveUnica>& claves()
{
    static const QList<ClaveUnica> c{
        {u"criteriosspam"_s, u"uq_criteriosspam"_s, {u"TIPO"_s, u"DATO"_s, u"OPERADOR"_s}, u"ID"_s},
        {u"asuntoconfianza"_s, u"uq_asuntoconfianza"_s, {u"ASUNTO"_s}, u"ID"_s},
        {u"aplicacionregla"_s, u"uq_aplicacionregla"_s, {u"IDEMAIL"_s, u"IDREGLA"_s}, u"ID"_s},
        {u"puntuacionaprendidos"_s, u"uq_puntuacionaprendidos"_s, {u"ID"_s}, u"CLAVE"_s},
    };
    return c;
}

// Each unique index of a table with its columns in order; the third value is not null
// and not 0 for an index that does not hold whole values (a prefix, a partial index).
const Sentencia indicesUnicos{
    u"SELECT INDEX_NAME, COLUMN_NAME, SUB_PART FROM information_schema.STATISTICS\n"
    "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :pTabla AND NON_UNIQUE = 0\n"
    "ORDER BY INDEX_NAME, SEQ_IN_INDEX"_s,
    u"SELECT l.name, i.name, l.partial FROM pragma_index_list(:pTabla) l, pragma_index_info(l.name) i\n"
    "WHERE l.\"unique\" = 1 ORDER BY l.name, i.seqno"_s};

bool tieneClave(const ClaveUnica& c)
{
    QMap<QString, QStringList> indices;
    QStringList parciales;
    QSqlQuery q = md->consultar(indicesUnicos, QVariantMap{{u"pTabla"_s, c.tabla}});
    while (q.next()) {
        const QString indice = q.value(0).toString();
        indices[indice] << q.value(1).toString().toUpper();
        if (!q.value(2).isNull() && q.value(2).toLongLong() != 0)
            parciales << indice;
    }
    QStringList buscadas = c.columnas;
    std::sort(buscadas.begin(), buscadas.end());
    for (auto it = indices.begin(); it != indices.end(); ++it) {
        std::sort(it->begin(), it->end());
        if (*it == buscadas && !parciales.contains(it.key()))
            return true;
    }
    return false;
}

// The rows whose key a row of lower number holds too, with the number of that row (the
// one that stays), what the aggregates give over the rows of the key and the row's own
// columns asked for. Rows with a null in the key are left alone: the key lets them be.
struct Repetida {
    QVariant numero;
    QVariant guardada;
    QVariantList deClave;
    QVariantList deFila;
};

QList<Repetida> leerRepetidas(const ClaveUnica& c, const QStringList& agregados, const QStringList& columnasFila)
{
    QStringList noNulas;
    QStringList iguales;
    for (const QString& columna : c.columnas) {
        noNulas << columna + u" IS NOT NULL"_s;
        iguales << u"t."_s + columna + u" = g."_s + columna;
    }
    QString deGrupo;
    QString leidas;
    for (qsizetype i = 0; i < agregados.size(); ++i) {
        deGrupo += u", "_s + agregados[i] + u" A%1"_s.arg(i);
        leidas += u", g.A%1"_s.arg(i);
    }
    for (const QString& columna : columnasFila)
        leidas += u", t."_s + columna;
    const QString lista = c.columnas.join(u", "_s);
    const QString sql = u"SELECT t.%1, g.GUARDADA%2 FROM %3 t\n"
                        "JOIN (SELECT MIN(%1) GUARDADA%4, %5 FROM %3 WHERE %6 GROUP BY %5 HAVING COUNT(*) > 1) g\n"
                        "ON %7 AND t.%1 <> g.GUARDADA ORDER BY t.%1"_s
                            .arg(c.numero, leidas, c.tabla, deGrupo, lista, noNulas.join(u" AND "_s), iguales.join(u" AND "_s));
    QList<Repetida> r;
    QSqlQuery q = md->consultar(sql);
    while (q.next()) {
        Repetida f{q.value(0), q.value(1), {}, {}};
        int i = 2;
        for (qsizetype n = 0; n < agregados.size(); ++n)
            f.deClave << q.value(i++);
        for (qsizetype n = 0; n < columnasFila.size(); ++n)
            f.deFila << q.value(i++);
        r << f;
    }
    return r;
}

QString marcas(qsizetype n)
{
    return QStringList(n, u"?"_s).join(u", "_s);
}

// Statements of a list of values, a bounded number of them each.
template <typename Hacer> void porBloques(const QVariantList& valores, Hacer&& hacer)
{
    constexpr qsizetype porSentencia = 200;
    for (qsizetype inicio = 0; inicio < valores.size(); inicio += porSentencia)
        hacer(valores.mid(inicio, porSentencia));
}

// The rows that stay, each with the aggregates of its key and the rows it replaces.
struct Grupo {
    QVariantList deClave;
    QVariantList quitadas;
};

QMap<qint64, Grupo> agrupar(const QList<Repetida>& repetidas)
{
    QMap<qint64, Grupo> grupos;
    for (const Repetida& r : repetidas) {
        Grupo& g = grupos[r.guardada.toLongLong()];
        g.deClave = r.deClave;
        g.quitadas << r.numero;
    }
    return grupos;
}

// Whether any row of the key took part: a missing flag counts as active, as in a verdict.
const QString algunoActivo = u"MAX(CASE WHEN ACTIVO IS NULL OR ACTIVO <> 'N' THEN 1 ELSE 0 END)"_s;

void activar(const QString& tabla, qint64 id)
{
    md->ejecutar(u"UPDATE %1 SET ACTIVO = 'S' WHERE ID = ? AND ACTIVO = 'N'"_s.arg(tabla), QVariantList{id});
}

// Folds the repeated rows of the key into the row that stays; returns how many went.
qsizetype plegar(const ClaveUnica& c)
{
    QVariantList quitadas;
    if (c.tabla == u"criteriosspam"_s) {
        // A criterion is as used as its latest copy and catches while any copy is active;
        // what the copies caught is kept under the one that stays.
        const auto grupos = agrupar(leerRepetidas(c, {u"MAX(FECHAULTIMOUSO)"_s, algunoActivo}, {}));
        for (auto it = grupos.cbegin(); it != grupos.cend(); ++it) {
            if (!it->deClave[0].isNull())
                md->ejecutar(u"UPDATE criteriosspam SET FECHAULTIMOUSO = ? WHERE ID = ?"_s, QVariantList{it->deClave[0], it.key()});
            if (it->deClave[1].toInt() == 1)
                activar(c.tabla, it.key());
            for (const QString& aplicaciones : {u"aplicacionregla"_s, u"aplicacionreglaalm"_s})
                porBloques(it->quitadas, [&](const QVariantList& bloque) {
                    md->ejecutar(u"UPDATE %1 SET IDREGLA = ? WHERE IDREGLA IN (%2)"_s.arg(aplicaciones, marcas(bloque.size())),
                        QVariantList{it.key()} + bloque);
                });
            quitadas += it->quitadas;
        }
    } else if (c.tabla == u"asuntoconfianza"_s) {
        const auto grupos = agrupar(leerRepetidas(c, {algunoActivo}, {}));
        for (auto it = grupos.cbegin(); it != grupos.cend(); ++it) {
            if (it->deClave[0].toInt() == 1)
                activar(c.tabla, it.key());
            quitadas += it->quitadas;
        }
    } else if (c.tabla == u"aplicacionregla"_s) {
        const auto grupos = agrupar(leerRepetidas(c, {u"MAX(FECHAULTIMA)"_s}, {}));
        for (auto it = grupos.cbegin(); it != grupos.cend(); ++it) {
            if (!it->deClave[0].isNull())
                md->ejecutar(u"UPDATE aplicacionregla SET FECHAULTIMA = ? WHERE ID = ?"_s, QVariantList{it->deClave[0], it.key()});
            quitadas += it->quitadas;
        }
    } else {
        // Each copy of a learnt message counted it once more: those counts are taken back.
        QList<std::pair<bool, QString>> descontar;
        for (const Repetida& r : leerRepetidas(c, {}, {u"SPAM"_s, u"TOKENS"_s})) {
            descontar.append({r.deFila[0].toString().compare(u"S"_s, Qt::CaseInsensitive) == 0, r.deFila[1].toString()});
            quitadas << r.numero;
        }
        descontarAprendidos(descontar);
    }
    porBloques(quitadas, [&](const QVariantList& bloque) {
        md->ejecutar(u"DELETE FROM %1 WHERE %2 IN (%3)"_s.arg(c.tabla, c.numero, marcas(bloque.size())), bloque);
    });
    return quitadas.size();
}

qsizetype plegarYCrear(const ClaveUnica& c)
{
    const QString columnas = c.columnas.join(u", "_s);
    Transaccion transaccion;
    const qsizetype unidas = plegar(c);
    if (md->motor() == MotorBD::SQLite) {
        md->ejecutar(u"CREATE UNIQUE INDEX IF NOT EXISTS %1 ON %2 (%3)"_s.arg(c.nombre, c.tabla, columnas));
        transaccion.confirmar();
    } else {
        // The server commits before any change of a table's definition.
        transaccion.confirmar();
        md->ejecutar(u"ALTER TABLE %1 ADD UNIQUE KEY %2 (%3)"_s.arg(c.tabla, c.nombre, columnas));
    }
    return unidas;
}

// Workstations sharing a server make the upgrade one at a time.
class BloqueoClaves {
public:
    BloqueoClaves()
    {
        if (md->motor() != MotorBD::MySQL)
            return;
        QSqlQuery q = md->consultar(u"SELECT GET_LOCK('velmoran-claves', 10)"_s);
        tomado_ = q.next() && q.value(0).toInt() == 1;
        adquirido_ = tomado_;
    }
    ~BloqueoClaves()
    {
        if (!tomado_)
            return;
        try {
            md->consultar(u"SELECT RELEASE_LOCK('velmoran-claves')"_s);
        } catch (const std::exception&) {
            // The server lets it go with the connection anyway.
        }
    }
    BloqueoClaves(const BloqueoClaves&) = delete;
    BloqueoClaves& operator=(const BloqueoClaves&) = delete;
    bool adquirido() const { return adquirido_; }

private:
    bool tomado_ = false;
    bool adquirido_ = true;
};

} // namespace

bool crearClavesUnicas()
{
    if (!md || !md->conectado() || (md->motor() != MotorBD::SQLite && md->motor() != MotorBD::MySQL))
        return false;
    try {
        const QStringList tablas = md->bd().tables();
        QList<const ClaveUnica*> faltan;
        for (const ClaveUnica& c : claves())
            if (tablas.contains(c.tabla, Qt::CaseInsensitive) && !tieneClave(c))
                faltan << &c;
        if (faltan.isEmpty())
            return true;
        const BloqueoClaves bloqueo;
        if (!bloqueo.adquirido()) {
            sucesoErrorImportante([] { return u"Otro puesto está creando las claves únicas; se crearán en otra conexión"_s; });
            return false;
        }
        bool todas = true;
        for (const ClaveUnica* c : std::as_const(faltan)) {
            try {
                if (tieneClave(*c)) // another workstation made it while this one waited
                    continue;
                const qsizetype unidas = plegarYCrear(*c);
                sucesoInfoImportante([&] { return u"Clave única creada en %1; filas repetidas unidas: %2"_s.arg(c->tabla).arg(unidas); });
            } catch (const std::exception& e) {
                todas = false;
                sucesoErrorImportante([&] { return u"Error al crear la clave única de %1: "_s.arg(c->tabla) + textoError(e); });
            }
        }
        return todas;
    } catch (const std::exception& e) {
        sucesoErrorImportante([&] { return u"Error al comprobar las claves únicas: "_s + textoError(e); });
        return false;
    }
}

bool asegurarClavesUnicas()
{
    if (!md || !md->conectado())
        return false;
    const QString tarea = QStringLiteral("claves únicas");
    if (const std::optional<bool> hechas = md->hechoEnConexion(tarea))
        return *hechas;
    if (Transaccion::enCurso())
        return false;
    const bool hechas = crearClavesUnicas();
    md->anotarHechoEnConexion(tarea, hechas);
    return hechas;
}
