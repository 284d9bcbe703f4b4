/*
 * Tests prepared statements and the text substitution of values into SQL. `ConsultasPreparadas_`
 * runs on both engines through `VELMORAN_EN_AMBOS_MOTORES`. Its helper reads through
 * `consultarPreparada`, which returns a reference to a query kept by `Tmd`; `finish` releases the
 * result each time so the same statement can run again. The tests check three things: that a
 * cached statement sees new rows, recovers after a failure and survives a reconnect; that values
 * of any content arrive unchanged and never alter the statement; and that `TextoConValores`
 * replaces only the markers outside quotes and comments.
 */
#include "core/Errores.h"
#include "db/TextoConValores.h"
#include "support/EntornoPrueba.h"

#include <QSqlQuery>

#include <cmath>

namespace {

using namespace Qt::StringLiterals;

class ConsultasPreparadas_ : public PruebaBD {
protected:
    QString emailDe(qint64 id) const
    {
        // The query is a reference into `Tmd`, so it is read and finished before the next call
        // reuses it.
        QSqlQuery& q = datos->consultarPreparada(u"select EMAIL from confianza where ID = :pID"_s, {{u"pID"_s, id}});
        const QString r = q.next() ? q.value(0).toString() : u"(ninguno)"_s;
        q.finish();
        return r;
    }
};
VELMORAN_EN_AMBOS_MOTORES(ConsultasPreparadas_);

TEST_P(ConsultasPreparadas_, SeReutilizanYVenLosCambios)
{
    const qint64 a = datos->tConfianza.insertar({{u"EMAIL"_s, u"a@b"_s}});
    EXPECT_EQ(emailDe(a), u"a@b"_s);
    const qint64 c = datos->tConfianza.insertar({{u"EMAIL"_s, u"c@d"_s}});
    EXPECT_EQ(emailDe(c), u"c@d"_s);
    EXPECT_EQ(emailDe(a), u"a@b"_s);
    // An id with no row gives "(ninguno)" rather than an error.
    EXPECT_EQ(emailDe(99), u"(ninguno)"_s);
}

TEST_P(ConsultasPreparadas_, UnFalloNoLasEstropea)
{
    const qint64 a = datos->tConfianza.insertar({{u"EMAIL"_s, u"a@b"_s}});
    EXPECT_EQ(emailDe(a), u"a@b"_s);
    // With the table renamed, the cached statement fails with `ErrorBaseDatos`. Once the name is
    // back, the same text works again, so the failure did not break the cache.
    datos->ejecutar(u"ALTER TABLE confianza RENAME TO confianza_fuera"_s);
    EXPECT_THROW(emailDe(a), ErrorBaseDatos);
    datos->ejecutar(u"ALTER TABLE confianza_fuera RENAME TO confianza"_s);
    EXPECT_EQ(emailDe(a), u"a@b"_s);
}

// Values reach the database unchanged whatever they hold, and none changes the statement.
TEST_P(ConsultasPreparadas_, LosValoresLleganIntactos)
{
    datos->ejecutar(u"CREATE TABLE valores (T VARCHAR(200), B BLOB, N BIGINT, D DOUBLE, F DATETIME)"_s);
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    // The texts hold quotes, backslashes, an injection attempt, "?" and ":pNombre" markers, a NUL
    // character, `\x1a` and a null `QString`.
    const QString textos[] = {u"O'Brien"_s, u"barra\\inversa"_s, u"x\\'; DROP TABLE confianza; -- "_s, u"\"comillas\""_s,
        u"? y :pNombre y `tilde`"_s, u"ñandú €"_s, u"línea\r\nnueva\ttab"_s, QString(u"nulo"_s + QChar(0) + u"dentro"_s),
        u"/* comentario */ # almohadilla"_s, u"\x1a"_s, QString()};
    const QDateTime fecha(QDate(2026, 2, 3), QTime(4, 5, 6));
    for (const QString& t : textos) {
        SCOPED_TRACE(t.toStdString());
        datos->ejecutar(u"DELETE FROM valores"_s);
        datos->ejecutarPreparada(Sentencia::comun(u"INSERT INTO valores (T, B, N, D, F) VALUES (?, ?, ?, ?, ?)"_s),
            QVariantList{t, bytes, Q_INT64_C(-9223372036854775807), 0.1, fecha});
        // `T = NULL` is never true in SQL, so the `:pNulo` branch is what finds the row when the
        // text is a null `QString`.
        QSqlQuery& q = datos->consultarPreparada(u"SELECT T, B, N, D, F FROM valores WHERE T = :pT OR (T IS NULL AND :pNulo = 1)"_s,
            {{u"pT"_s, t}, {u"pNulo"_s, t.isNull() ? 1 : 0}});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), t);
        EXPECT_EQ(q.value(0).isNull(), t.isNull());
        EXPECT_EQ(q.value(1).toByteArray(), bytes);
        EXPECT_EQ(q.value(2).toLongLong(), Q_INT64_C(-9223372036854775807));
        EXPECT_DOUBLE_EQ(q.value(3).toDouble(), 0.1);
        EXPECT_EQ(datos->consultar(u"SELECT F FROM valores"_s).next(), true);
        q.finish();
    }
    // The "DROP TABLE" text never ran as SQL: the `confianza` table still exists and is empty.
    EXPECT_EQ(valor(u"SELECT count(*) FROM confianza"_s).toInt(), 0);
    QSqlQuery f = datos->consultar(u"SELECT F FROM valores"_s);
    ASSERT_TRUE(f.next());
    EXPECT_EQ(f.value(0).toDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s), u"2026-02-03 04:05:06"_s);
}

TEST(TextoConValores, SoloSeSustituyenLasMarcasFueraDeComillasYComentarios)
{
    // The "?" markers inside quotes, backticks and both comment styles are left alone. Only the
    // two bare ones take the values in order, and "a'b" is quoted with its quote doubled.
    EXPECT_EQ(TextoConValores::sustituir(u"select '?', \"?\", `?`, ? -- ?\n, /* ? */ ?"_s, QVariantList{1, u"a'b"_s}),
        u"select '?', \"?\", `?`, 1 -- ?\n, /* ? */ 'a''b'"_s);
    // Named markers behave the same way: "::q" is untouched and ":falta", which has no value,
    // becomes NULL.
    EXPECT_EQ(TextoConValores::sustituir(u"select ':p', :p, ::q, :falta, 'it''s :p'"_s, QVariantMap{{u":p"_s, 2}}),
        u"select ':p', 2, ::q, NULL, 'it''s :p'"_s);
    EXPECT_EQ(TextoConValores::literal(u"a\\b"_s), u"_utf8mb4 X'615c62'"_s);
    EXPECT_EQ(TextoConValores::literal(QVariant(true)), u"1"_s);
    // A boolean becomes 1 and a NaN double becomes NULL.
    EXPECT_EQ(TextoConValores::literal(QVariant(std::nan(""))), u"NULL"_s);
}

TEST(ConsultasPreparadas, SobrevivenAReconectar)
{
    CarpetaPrueba carpeta;
    Tmd datos;
    const QString fichero = carpeta.ruta(u"velmoran.db"_s);
    datos.abrirSQLite(fichero);
    const qint64 id = datos.tConfianza.insertar({{u"EMAIL"_s, u"a@b"_s}});
    const auto leer = [&] {
        QSqlQuery& q = datos.consultarPreparada(u"select EMAIL from confianza where ID = :pID"_s, {{u"pID"_s, id}});
        const QString r = q.next() ? q.value(0).toString() : QString();
        q.finish();
        return r;
    };
    EXPECT_EQ(leer(), u"a@b"_s);
    // A closed connection makes the cached statement throw. After `abrirSQLite` opens the same
    // file again, the same text finds the row again.
    datos.cerrar();
    EXPECT_THROW(leer(), ErrorBaseDatos);
    datos.abrirSQLite(fichero);
    EXPECT_EQ(leer(), u"a@b"_s);
}

} // namespace
