// Whole checks against a scripted POP3 server, for what a real one will not do on demand:
// a message too big to read, a message whose reading ends the session at every check, and
// UIDLs that name several messages.
#include "check/CicloComprobacion.h"
#include "check/LecturasFallidas.h"
#include "check/Papelera.h"
#include "check/SesionCorreo.h"
#include "support/EntornoPrueba.h"
#include "support/GuionPOP3.h"
#include "support/ServidorPOP3Guion.h"
#include "support/VentanaPrueba.h"

#include <QSqlQuery>

#include <algorithm>

namespace {

using namespace GuionPOP3;

QByteArray mensaje(const char* desde, const char* asunto, const char* id)
{
    return QByteArray("Received: from mx (mx [192.0.2.7]) by local\r\nMessage-Id: <") + id
        + ">\r\nDate: Mon, 21 Jun 2010 12:00:00 +0000\r\nFrom: " + desde + "\r\nSubject: " + asunto
        + "\r\n\r\ncuerpo de " + asunto + "\r\n.con punto\r\n";
}

// 100 MB and a little, in whole filler lines.
constexpr qint64 cienMegas = 78 * 1344330;

class CicloGuion : public PruebaBD {
protected:
    void SetUp() override
    {
        PruebaBD::SetUp();
        configuracion.logErroresNoImportante = true;
        datos->tCriteriosSpam.insertar({{QStringLiteral("TIPO"), QStringLiteral("DESDE")},
            {QStringLiteral("DATO"), QStringLiteral("spam@oferta.com")}, {QStringLiteral("OPERADOR"), QStringLiteral("EXACTA")},
            {QStringLiteral("ACTIVO"), QStringLiteral("S")}});
    }
    // One check against these scripts, one per connection.
    void comprobar(ServidorPOP3Guion& s)
    {
        datos->ejecutar(QStringLiteral("delete from cuentas"));
        datos->tCuentas.insertar({{QStringLiteral("EMAIL"), QStringLiteral("ana@x.es")}, {QStringLiteral("POP3"), s.servidor()},
                {QStringLiteral("USUARIO"), QStringLiteral("ana")}, {QStringLiteral("CONTRASENA"), QStringLiteral("clave")},
                {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
        sesion.IdPOP31.establecerFabricaSocket(s.fabrica());
        ventana.cuentas.clear();
        ASSERT_TRUE(ciclo.actComprobarEMailExecute());
        EXPECT_TRUE(ciclo.motivoFallo().isEmpty()) << ciclo.motivoFallo().toStdString();
    }
    QStringList recibidos(const QString& columnas) const
    {
        return columna(QStringLiteral("select %1 from recibidos order by IDAUTO").arg(columnas));
    }
    QStringList registro() const { return columna(QStringLiteral("select TEXTO from log order by ID")); }
    bool enRegistro(const QString& inicio) const
    {
        const QStringList r = registro();
        return std::any_of(r.begin(), r.end(), [&](const QString& t) { return t.startsWith(inicio); });
    }

    VentanaPrueba ventana;
    SesionCorreo sesion;
    CicloComprobacion ciclo{ventana, sesion};
};
VELMORAN_EN_AMBOS_MOTORES(CicloGuion);

// LIST says the first message is past what a check reads: it is recorded by its header
// (never fetched whole, so never copied or deleted, even as spam) and the account goes on.
TEST_P(CicloGuion, unMensajeDemasiadoGrandeSeRegistraPorSuCabecera)
{
    configuracion.eliminarSpam = true;
    const QByteArray grande = mensaje("spam@oferta.com", "enorme", "1@g");
    const QByteArray normal = mensaje("ana@a.es", "normal", "2@g");
    for (const bool contenido : {true, false}) {
        SCOPED_TRACE(contenido ? "con contenido" : "sin contenido");
        configuracion.descargarContenido = contenido;
        // A RETR 1 (or a DELE 1) would break the script.
        ServidorPOP3Guion s({entrada(false) + stat(2, cienMegas + normal.size()) + top(1, grande) + list(1, cienMegas)
            + cabeceraYTamano(2, normal) + (contenido ? retr(2, normal) : QByteArrayList()) + QByteArrayList{"C: QUIT", "S: +OK"}},
            ServidorPOP3Guion::Acceso::Fabrica);
        comprobar(s);
        EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
        ASSERT_EQ(ventana.cuentas.size(), 1);
        EXPECT_TRUE(ventana.cuentas[0].leida) << ventana.cuentas[0].motivo.toStdString();
        EXPECT_EQ(recibidos(QStringLiteral("ASUNTO")), (QStringList{QStringLiteral("enorme"), QStringLiteral("normal")}));
        EXPECT_EQ(recibidos(QStringLiteral("SPAM")), (QStringList{QStringLiteral("S"), QStringLiteral("N")}));
        EXPECT_EQ(recibidos(QStringLiteral("ELIMINADO")), (QStringList{QStringLiteral("N"), QStringLiteral("N")}));
        const QStringList notas = recibidos(QStringLiteral("CONTENIDO1"));
        ASSERT_EQ(notas.size(), 2);
        EXPECT_TRUE(notas[0].startsWith(QStringLiteral("(no leído entero: %1 bytes").arg(cienMegas))) << notas[0].toStdString();
        EXPECT_EQ(notas[1], contenido ? QStringLiteral("cuerpo de normal\r\n.con punto\r\n") : QString());
        EXPECT_TRUE(enRegistro(QStringLiteral("El email 1[ana@x.es] se registra solo por su cabecera")))
            << registro().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(Papelera::leer().isEmpty());
    }
}

// A message whose RETR ends the session (cut short, or far longer than LIST said) holds its
// account back for a few checks; then it is recorded by its header and the rest is read.
TEST_P(CicloGuion, unMensajeQueCortaLaSesionSeRegistraTrasSusIntentos)
{
    configuracion.descargarContenido = true;
    // A smaller bound than a check's own, so that going past it is quick.
    constexpr qint64 limite = 1024 * 1024;
    sesion.IdPOP31.establecerLimiteMensaje(limite);
    const QByteArray roto = mensaje("luis@b.es", "roto", "1@r");
    const QByteArray normal = mensaje("ana@a.es", "normal", "2@r");
    const struct {
        const char* nombre;
        QByteArrayList retr; // what the server does with RETR 1
    } casos[] = {
        {"cortado", {"C: RETR 1", "S: +OK", "S: Received: from mx", "CERRAR"}},
        {"más que el límite donde LIST dijo menos", QByteArrayList{"C: RETR 1", "S: +OK"} + cuerpo(cabecera(roto)).mid(1, 6)
                + QByteArrayList{"RELLENO " + QByteArray::number(2 * limite), "S: ."}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        asegurarTablaLecturasFallidas();
        datos->ejecutar(QStringLiteral("delete from lecturasfallidas"));
        const QByteArrayList inicio = entrada(true) + stat(2, roto.size() + normal.size()) + uidl({"U-roto", "U-normal"});
        QList<QByteArrayList> guiones;
        for (int i = 0; i < intentosLecturaMaximos; ++i)
            guiones << inicio + cabeceraYTamano(1, roto) + c.retr;
        // Then only its header is asked for.
        guiones << inicio + cabeceraYTamano(1, roto) + cabeceraYTamano(2, normal) + retr(2, normal)
                + QByteArrayList{"C: QUIT", "S: +OK"};
        ServidorPOP3Guion s(guiones, ServidorPOP3Guion::Acceso::Fabrica);
        for (int i = 0; i < intentosLecturaMaximos; ++i) {
            SCOPED_TRACE(i);
            comprobar(s);
            ASSERT_EQ(ventana.cuentas.size(), 1);
            EXPECT_FALSE(ventana.cuentas[0].leida);
            EXPECT_TRUE(recibidos(QStringLiteral("ASUNTO")).isEmpty()) << "nothing of a lost session is recorded";
        }
        comprobar(s);
        EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
        ASSERT_EQ(ventana.cuentas.size(), 1);
        EXPECT_TRUE(ventana.cuentas[0].leida) << ventana.cuentas[0].motivo.toStdString();
        EXPECT_EQ(recibidos(QStringLiteral("ASUNTO")), (QStringList{QStringLiteral("roto"), QStringLiteral("normal")}));
        EXPECT_TRUE(recibidos(QStringLiteral("CONTENIDO1")).value(0).startsWith(QStringLiteral("(no leído entero: su lectura ha fallado")));
    }
}

// Three spam messages under one UIDL (a server that reuses them): each is copied as it is
// before its own DELE, never taken for the copy of another.
TEST_P(CicloGuion, tresSpamConUnUidlTienenTresCopias)
{
    configuracion.eliminarSpam = true;
    const QList<QByteArray> mensajes{mensaje("spam@oferta.com", "uno", "1@u"), mensaje("spam@oferta.com", "dos", "2@u"),
        mensaje("spam@oferta.com", "tres", "3@u")};
    QByteArrayList guion = entrada(true) + stat(3, 300) + uidl({"MISMO", "MISMO", "MISMO"});
    for (int n = 1; n <= 3; ++n)
        guion += cabeceraYTamano(n, mensajes[n - 1]) + retr(n, mensajes[n - 1])
            + QByteArrayList{"C: DELE " + QByteArray::number(n), "S: +OK"};
    guion += QByteArrayList{"C: QUIT", "S: +OK"};
    ServidorPOP3Guion s({guion}, ServidorPOP3Guion::Acceso::Fabrica);
    comprobar(s);
    EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
    EXPECT_EQ(recibidos(QStringLiteral("ELIMINADO")), QStringList(3, QStringLiteral("S")));

    const QList<CopiaPapelera> copias = Papelera::leer();
    ASSERT_EQ(copias.size(), 3);
    QList<QByteArray> copiados;
    for (const CopiaPapelera& c : copias) {
        EXPECT_EQ(c.origen.uidl, QStringLiteral("MISMO"));
        EXPECT_EQ(c.intentos.size(), 1);
        copiados << Papelera::mensajeOriginal(c.ruta);
    }
    std::sort(copiados.begin(), copiados.end());
    QList<QByteArray> esperados = mensajes;
    std::sort(esperados.begin(), esperados.end());
    EXPECT_EQ(copiados, esperados);
}

} // namespace
