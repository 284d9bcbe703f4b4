// The unique keys of the learnt data: an older database's repeated rows folded, the keys added.
#include "AyudaSpam.h"

#include "core/Errores.h"
#include "spam/ClavesUnicas.h"
#include "spam/Puntuacion.h"

#include <QFile>
#include <QRegularExpression>

namespace {

using namespace Qt::StringLiterals;

const QStringList tablasConClave{u"criteriosspam"_s, u"asuntoconfianza"_s, u"aplicacionregla"_s, u"puntuacionaprendidos"_s};

class ClavesUnicas_ : public PruebaSpam {
protected:
    QString script() const
    {
        QFile f(GetParam() == MotorBD::SQLite ? u":/sql/sqlite.sql"_s : u":/sql/mysql.sql"_s);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll());
    }
    // The four tables as a database made before the keys has them.
    void tablasSinClaves()
    {
        for (const QString& t : tablasConClave)
            datos->ejecutar(u"DROP TABLE "_s + t);
        QStringList lineas = script().split(u'\n');
        lineas.removeIf([](const QString& l) { return l.contains(u"uq_"_s); });
        ejecutarScript(datos->bd(), lineas.join(u'\n').replace(QRegularExpression(u",\\s*\\n\\)"_s), u"\n)"_s));
    }
    // Rows as "a|b|c", dates as days.
    QStringList contenido(const QString& sql) const
    {
        QSqlQuery q = datos->consultar(sql);
        QStringList r;
        while (q.next()) {
            QStringList v;
            for (int i = 0; i < q.record().count(); ++i)
                v << (q.record().fieldName(i).startsWith(u"FECHA"_s, Qt::CaseInsensitive) && !q.value(i).isNull()
                          ? q.value(i).toDateTime().toString(u"yyyy-MM-dd"_s)
                          : q.value(i).toString());
            r << v.join(u'|');
        }
        return r;
    }
    QStringList todo() const
    {
        return contenido(u"select ID, TIPO, DATO, OPERADOR, ACTIVO, FECHAULTIMOUSO from criteriosspam order by ID"_s)
            + contenido(u"select ID, ASUNTO, ACTIVO from asuntoconfianza order by ID"_s)
            + contenido(u"select IDREGLA, IDEMAIL, FECHAULTIMA from aplicacionregla order by ID"_s)
            + contenido(u"select IDREGLA, IDEMAIL from aplicacionreglaalm order by ID"_s)
            + contenido(u"select CLAVE, ID, SPAM, TOKENS from puntuacionaprendidos order by CLAVE"_s)
            + contenido(u"select CLAVE, SPAM, CORRECTO from puntuaciontokens order by CLAVE"_s);
    }
    static QDateTime dia(int mes, int d) { return QDateTime(QDate(2024, mes, d), QTime(9, 0)); }
};
VELMORAN_EN_AMBOS_MOTORES(ClavesUnicas_);

TEST_P(ClavesUnicas_, LasRepetidasSeUnenYLaClaveQueda)
{
    tablasSinClaves();
    const auto criterio = [&](const char* tipo, const QVariant& dato, const char* operador, const char* activo, const QVariant& uso) {
        return datos->insertar(u"criteriosspam"_s, {{u"TIPO"_s, QString::fromUtf8(tipo)}, {u"DATO"_s, dato},
            {u"OPERADOR"_s, QString::fromUtf8(operador)}, {u"ACTIVO"_s, QString::fromUtf8(activo)}, {u"FECHAULTIMOUSO"_s, uso}});
    };
    // Copies in other letter cases; the older ones inactive or used earlier.
    const qint64 oferta = criterio("ASUNTO", u"Oferta"_s, "EXACTA", "N", dia(1, 1));
    const qint64 copia = criterio("ASUNTO", u"OFERTA"_s, "EXACTA", "S", dia(3, 1));
    const qint64 contiene = criterio("ASUNTO", u"oferta"_s, "NO EXACTA", "S", {});
    const qint64 desde = criterio("DESDE", u"Oferta"_s, "EXACTA", "S", {});
    const qint64 otraCopia = criterio("asunto", u"oferta"_s, "exacta", "n", dia(2, 1));
    // A value the key does not hold is left as it is, twice.
    const qint64 sinDato = criterio("ASUNTO", {}, "EXACTA", "S", {});
    criterio("ASUNTO", {}, "EXACTA", "S", {});

    for (const char* asunto : {"Reunion lunes", "REUNION LUNES", "reunion lunes", "Otro"})
        datos->insertar(u"asuntoconfianza"_s, {{u"ASUNTO"_s, QString::fromUtf8(asunto)},
            {u"ACTIVO"_s, QString::fromUtf8(asunto) == u"REUNION LUNES"_s ? u"S"_s : u"N"_s}});

    const auto aplicacion = [&](qint64 regla, const char* id, const QDateTime& fecha) {
        datos->insertar(u"aplicacionregla"_s, {{u"IDREGLA"_s, regla}, {u"IDEMAIL"_s, QString::fromUtf8(id)}, {u"FECHAULTIMA"_s, fecha}});
    };
    aplicacion(oferta, "<m1@x>", dia(1, 5));
    aplicacion(copia, "<m1@x>", dia(3, 5)); // the same catch once the criteria are one
    aplicacion(otraCopia, "<m2@x>", dia(2, 5));
    aplicacion(contiene, "<m3@x>", dia(1, 1));
    aplicacion(contiene, "<M3@X>", dia(4, 1));
    aplicacion(contiene, "<m3@x>", dia(2, 1));
    datos->insertar(u"aplicacionreglaalm"_s, {{u"ID"_s, 1}, {u"IDREGLA"_s, copia}, {u"IDEMAIL"_s, u"<m0@x>"_s}});

    // One message learnt twice, once on each side, under two spellings of its identifier.
    const auto aprendido = [&](qint64 clave, const char* id, const char* spam, const char* tokens) {
        datos->insertar(u"puntuacionaprendidos"_s, {{u"CLAVE"_s, clave}, {u"ID"_s, QString::fromUtf8(id)},
            {u"SPAM"_s, QString::fromUtf8(spam)}, {u"TOKENS"_s, QString::fromUtf8(tokens)}});
    };
    aprendido(10, "<dup@x>", "S", "111 222");
    aprendido(20, "<DUP@X>", "N", "111 333");
    aprendido(30, "<otro@x>", "N", "222");
    const struct {
        int clave, spam, correcto;
    } cuentas[] = {{0, 1, 2}, {111, 1, 1}, {222, 1, 1}, {333, 0, 1}};
    for (const auto& t : cuentas)
        datos->insertar(u"puntuaciontokens"_s, {{u"CLAVE"_s, t.clave}, {u"SPAM"_s, t.spam}, {u"CORRECTO"_s, t.correcto}});

    // The creation script that every opening runs does not stop on them.
    if (GetParam() == MotorBD::SQLite)
        ASSERT_NO_THROW(datos->abrirSQLite(carpeta->ruta(u"velmoran.db"_s)));
    else
        ASSERT_NO_THROW(ejecutarScript(datos->bd(), script()));

    // The first use of the learnt data on the connection upgrades the database.
    ASSERT_TRUE(asegurarTablasPuntuacion());
    const QString o = QString::number(oferta);
    const QString c = QString::number(contiene);
    EXPECT_EQ(todo(), (QStringList{
                          o + u"|ASUNTO|Oferta|EXACTA|S|2024-03-01"_s, // the latest use, active while a copy was
                          c + u"|ASUNTO|oferta|NO EXACTA|S|"_s,
                          QString::number(desde) + u"|DESDE|Oferta|EXACTA|S|"_s,
                          QString::number(sinDato) + u"|ASUNTO||EXACTA|S|"_s,
                          QString::number(sinDato + 1) + u"|ASUNTO||EXACTA|S|"_s,
                          u"1|Reunion lunes|S"_s,
                          u"4|Otro|N"_s,
                          o + u"|<m1@x>|2024-03-05"_s, // the newest catch
                          o + u"|<m2@x>|2024-02-05"_s, // a copy's catch, now the criterion's
                          c + u"|<m3@x>|2024-04-01"_s,
                          o + u"|<m0@x>"_s,
                          u"10|<dup@x>|S|111 222"_s,
                          u"30|<otro@x>|N|222"_s,
                          // The copy's learning as good mail is taken back.
                          u"0|1|1"_s,
                          u"111|1|0"_s,
                          u"222|1|1"_s,
                          u"333|0|0"_s,
                      }));
    EXPECT_EQ(sucesos(), (QStringList{u"Información: Clave única creada en criteriosspam; filas repetidas unidas: 2"_s,
                             u"Información: Clave única creada en asuntoconfianza; filas repetidas unidas: 2"_s,
                             u"Información: Clave única creada en aplicacionregla; filas repetidas unidas: 3"_s,
                             u"Información: Clave única creada en puntuacionaprendidos; filas repetidas unidas: 1"_s}));

    // The database refuses a new copy, in any letter case.
    for (const QString& sql : {u"insert into criteriosspam (TIPO, DATO, OPERADOR) values ('asunto', 'OFERTA', 'exacta')"_s,
             u"insert into asuntoconfianza (ASUNTO) values ('Reunion LUNES')"_s,
             u"insert into aplicacionregla (IDREGLA, IDEMAIL) values (%1, '<M1@x>')"_s.arg(oferta),
             u"insert into puntuacionaprendidos (CLAVE, ID) values (40, '<Dup@X>')"_s}) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_THROW(datos->ejecutar(sql), ErrorBaseDatos);
    }

    // Made again, it finds the keys and changes nothing.
    const QStringList antes = todo();
    EXPECT_TRUE(crearClavesUnicas());
    EXPECT_TRUE(crearClavesUnicas());
    EXPECT_EQ(todo(), antes);
    EXPECT_EQ(sucesos().size(), 4);
}

// A database made by the scripts has the keys from the start: nothing to fold, nothing logged.
TEST_P(ClavesUnicas_, UnaBaseNuevaYaLasTiene)
{
    EXPECT_TRUE(asegurarClavesUnicas());
    EXPECT_TRUE(crearClavesUnicas());
    EXPECT_TRUE(sucesos().isEmpty()) << sucesos().join(u'\n').toStdString();
}

} // namespace
