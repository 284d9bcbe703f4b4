#include "core/Errores.h"
#include "db/LoteSentencias.h"
#include "db/Transaccion.h"
#include "support/EntornoPrueba.h"

#include <QSqlQuery>

namespace {

using namespace Qt::StringLiterals;

class Lote_ : public PruebaBD {
protected:
    LoteSentencias::Paso insertar(const QString& email, QStringList* fallos = nullptr)
    {
        return {Sentencia::comun(u"INSERT INTO confianza (EMAIL) VALUES (:pEmail)"_s), {{u"pEmail"_s, email}},
            [this, email](QSqlQuery& q) {
                hechos << email;
                claves << q.lastInsertId().toLongLong();
            },
            fallos ? std::function<void(const std::exception&)>([fallos, email](const std::exception&) { *fallos << email; })
                   : std::function<void(const std::exception&)>()};
    }
    QStringList hechos;
    QList<qint64> claves;
};
VELMORAN_EN_AMBOS_MOTORES(Lote_);

TEST_P(Lote_, CadaPasoTieneSuResultadoYLaConfirmacionViajaConEllos)
{
    {
        Transaccion t;
        LoteSentencias lote;
        lote.anadir(insertar(u"a@x"_s));
        lote.anadir(insertar(u"b@x"_s));
        t.confirmar(lote);
    }
    EXPECT_EQ(hechos, (QStringList{u"a@x"_s, u"b@x"_s}));
    ASSERT_EQ(claves.size(), 2);
    EXPECT_GT(claves[0], 0);
    EXPECT_EQ(claves[1], claves[0] + 1);
    EXPECT_EQ(columna(u"SELECT EMAIL FROM confianza ORDER BY ID"_s), (QStringList{u"a@x"_s, u"b@x"_s}));
}

// A step that fails gets its own failure; the ones after it still run, one by one, unless
// they depend on it; what the work did stands once committed.
TEST_P(Lote_, UnPasoQueFallaNoSeLlevaALosDemas)
{
    QStringList fallos;
    bool dependienteAsked = false;
    {
        Transaccion t;
        LoteSentencias lote;
        lote.anadir(insertar(u"a@x"_s, &fallos));
        lote.anadir({Sentencia::comun(u"INSERT INTO no_existe (X) VALUES (:pX)"_s), {{u"pX"_s, 1}}, {},
            [&](const std::exception&) { fallos << u"tabla"_s; }});
        lote.anadir({Sentencia::comun(u"INSERT INTO confianza (EMAIL) VALUES ('dependiente')"_s), {}, {}, {}, [&] {
                         dependienteAsked = true;
                         return false;
                     }});
        lote.anadir(insertar(u"c@x"_s, &fallos));
        t.confirmar(lote);
    }
    EXPECT_EQ(fallos, QStringList{u"tabla"_s});
    EXPECT_TRUE(dependienteAsked);
    EXPECT_EQ(hechos, (QStringList{u"a@x"_s, u"c@x"_s}));
    EXPECT_EQ(columna(u"SELECT EMAIL FROM confianza ORDER BY ID"_s), (QStringList{u"a@x"_s, u"c@x"_s}));

    // Without a handler the failure ends the work, and nothing of it stays.
    {
        Transaccion t;
        LoteSentencias lote;
        lote.anadir(insertar(u"d@x"_s));
        lote.anadir({Sentencia::comun(u"INSERT INTO no_existe (X) VALUES (1)"_s), {}});
        EXPECT_THROW(t.confirmar(lote), ErrorBaseDatos);
    }
    EXPECT_EQ(valor(u"SELECT count(*) FROM confianza"_s).toInt(), 2);
}

// On a server the transaction begins with its first statement: what it did goes when it is
// not confirmed, and one in which nothing ran has nothing to commit.
TEST_P(Lote_, LaTransaccionEmpiezaConSuPrimeraSentencia)
{
    {
        Transaccion t;
        datos->ejecutar(u"INSERT INTO confianza (EMAIL) VALUES ('a@x')"_s);
        EXPECT_EQ(valor(u"SELECT count(*) FROM confianza"_s).toInt(), 1);
    }
    EXPECT_EQ(valor(u"SELECT count(*) FROM confianza"_s).toInt(), 0);
    {
        Transaccion t;
        EXPECT_NO_THROW(t.confirmar());
    }
    {
        Transaccion t;
        datos->ejecutar(u"INSERT INTO confianza (EMAIL) VALUES ('b@x')"_s);
        t.confirmar();
    }
    {
        Transaccion t;
    }
    EXPECT_EQ(columna(u"SELECT EMAIL FROM confianza"_s), QStringList{u"b@x"_s});
}

} // namespace
