#include "core/Errores.h"
#include "support/EntornoPrueba.h"

#include <QSqlQuery>

namespace {

using namespace Qt::StringLiterals;

class ConsultasPreparadas_ : public PruebaBD {
protected:
    QString emailDe(qint64 id) const
    {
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
    EXPECT_EQ(emailDe(99), u"(ninguno)"_s);
}

TEST_P(ConsultasPreparadas_, UnFalloNoLasEstropea)
{
    const qint64 a = datos->tConfianza.insertar({{u"EMAIL"_s, u"a@b"_s}});
    EXPECT_EQ(emailDe(a), u"a@b"_s);
    datos->ejecutar(u"ALTER TABLE confianza RENAME TO confianza_fuera"_s);
    EXPECT_THROW(emailDe(a), ErrorBaseDatos);
    datos->ejecutar(u"ALTER TABLE confianza_fuera RENAME TO confianza"_s);
    EXPECT_EQ(emailDe(a), u"a@b"_s);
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
    datos.cerrar();
    EXPECT_THROW(leer(), ErrorBaseDatos);
    datos.abrirSQLite(fichero);
    EXPECT_EQ(leer(), u"a@b"_s);
}

} // namespace
