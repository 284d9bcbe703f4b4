// A whole check against a real Dovecot, on both databases, with a recording main window.
#include "check/CicloComprobacion.h"
#include "check/LecturaBuzon.h"
#include "check/Papelera.h"
#include "check/SesionCorreo.h"
#include "core/Errores.h"
#include "db/Transaccion.h"
#include "spam/Puntuacion.h"
#include "support/EntornoPrueba.h"
#include "support/PuertoCerrado.h"
#include "support/ServidorDovecot.h"
#include "support/ServidorPOP3Guion.h"
#include "support/DialogosGuion.h"
#include "support/VentanaPrueba.h"

#include <QFile>
#include <QSqlQuery>

namespace {

// The password of every mailbox that cuenta creates on the real server. CuentasNoLeidasConSuMotivo
// gives one mailbox another password so that its log-in is refused.
const QString clave = QStringLiteral("clave-Ciclo-1");

// %1 fills From, %2 Subject and %3 the Message-Id without brackets. Rows keep the id with its
// brackets, so "1@a" is expected back as "<1@a>".
QByteArray mensaje(const QString& desde, const QString& asunto, const QString& id)
{
    return QStringLiteral("Received: from mx (mx [192.0.2.7]) by local\r\n"
                          "Message-Id: <%3>\r\n"
                          "Date: Mon, 21 Jun 2010 12:00:00 +0000\r\n"
                          "From: %1\r\n"
                          "Subject: %2\r\n"
                          "\r\n"
                          "cuerpo\r\n")
        .arg(desde, asunto, id)
        .toUtf8();
}

// Fixture over PruebaBD, which provides datos, configuracion, columna and valor. Every TEST_P runs
// once per database engine, and GetParam() tells which one.
class Ciclo : public PruebaBD {
protected:
    void SetUp() override
    {
        PruebaBD::SetUp();
        // The session trusts the test server's CA certificates, so its TLS log-in can succeed.
        sesion.IdPOP31.anadirCertificadosCA(dovecot().certificados());
    }
    // One shared server instance for every test.
    static ServidorDovecot& dovecot() { return ServidorDovecot::instancia(); }

    // An account row whose mailbox holds these messages.
    QString cuenta(const QList<QByteArray>& mensajes, const QString& servidor = {})
    {
        // crearBuzon returns the new user name. The account row uses it with "@local" as its
        // EMAIL, and an empty servidor falls back to the shared server's address.
        const QString usuario = dovecot().crearBuzon(clave, mensajes);
        datos->tCuentas.insertar({{QStringLiteral("EMAIL"), usuario + QStringLiteral("@local")},
            {QStringLiteral("POP3"), servidor.isEmpty() ? dovecot().servidor() : servidor},
            {QStringLiteral("USUARIO"), usuario}, {QStringLiteral("CONTRASENA"), clave}, {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
        return usuario;
    }
    void criterio(const QString& tipo, const QString& dato)
    {
        // Every criterion is active and uses operator EXACTA. SpamBorradoEnElServidorYContadores
        // still expects an upper-case subject to be caught by a mixed-case one.
        datos->tCriteriosSpam.insertar({{QStringLiteral("TIPO"), tipo}, {QStringLiteral("DATO"), dato},
            {QStringLiteral("OPERADOR"), QStringLiteral("EXACTA")}, {QStringLiteral("ACTIVO"), QStringLiteral("S")}});
    }
    QStringList recibidos(const QString& columnas) const
    {
        // Ordered by IDAUTO so that whole columns can be compared as lists.
        return columna(QStringLiteral("select %1 from recibidos order by IDAUTO").arg(columnas));
    }
    QStringList registro() const { return columna(QStringLiteral("select TEXTO from log order by ID")); }

    // ciclo keeps ventana and sesion, so both are declared before it and are built first.
    VentanaPrueba ventana;
    SesionCorreo sesion;
    CicloComprobacion ciclo{ventana, sesion};
};
// Instantiates every TEST_P of Ciclo on both database engines.
VELMORAN_EN_AMBOS_MOTORES(Ciclo);

TEST_P(Ciclo, DosCuentasSinSpam)
{
    const QString u1 = cuenta({mensaje(QStringLiteral("Ana <ana@a.es>"), QStringLiteral("uno"), QStringLiteral("1@a")),
        mensaje(QStringLiteral("b@b.es"), QStringLiteral("dos"), QStringLiteral("2@a")),
        mensaje(QStringLiteral("c@c.es"), QStringLiteral("tres"), QStringLiteral("3@a"))});
    const QString u2 = cuenta({mensaje(QStringLiteral("d@d.es"), QStringLiteral("cuatro"), QStringLiteral("4@a")),
        mensaje(QStringLiteral("e@e.es"), QStringLiteral("cinco"), QStringLiteral("5@a"))});
    // A row left by an earlier check. The log must later report one old received row deleted.
    datos->tEmailRecibidos.insertar({{QStringLiteral("ID"), QStringLiteral("de la comprobación anterior")}});
    // visualizarAviso turns on the notices, and logInfoNoImportante turns on the informative log
    // lines checked below.
    configuracion.visualizarAviso = true;
    configuracion.logInfoNoImportante = true;

    // A check that runs to its end returns true.
    ASSERT_TRUE(ciclo.actComprobarEMailExecute());

    EXPECT_EQ(recibidos(QStringLiteral("ID")), (QStringList{QStringLiteral("<1@a>"), QStringLiteral("<2@a>"),
        QStringLiteral("<3@a>"), QStringLiteral("<4@a>"), QStringLiteral("<5@a>")}));
    EXPECT_EQ(recibidos(QStringLiteral("SPAM")), QStringList(5, QStringLiteral("N")));
    // "Nº EMail: 2" matches the last account's two messages, while paneles[0] carries the total of
    // five.
    EXPECT_EQ(ventana.infoEMail, QStringLiteral("Nº EMail: 2  |  Calificados como Spam: 0"));
    EXPECT_EQ(ventana.paneles[0], QStringLiteral("Nº de E-Mail Total: 5"));
    EXPECT_TRUE(ventana.estados.contains(QStringLiteral("Nº de E-Mail de %1 en %2: 3").arg(u1, dovecot().servidor())));
    // The status line counts per account: "2 de 2" is the second of u2's two messages.
    EXPECT_TRUE(ventana.estados.contains(QStringLiteral("Obteniendo datos de %1[%2]   2 de 2  Spam (0) Eliminados (0)").arg(dovecot().servidor(), u2)));
    EXPECT_EQ(ventana.filasRejilla.size(), 5) << "the grid grows row by row";
    // The grid keeps the bare address, while mTemp keeps the whole From text.
    EXPECT_EQ(ventana.filasRejilla.first().value(QStringLiteral("DESDE")).toString(), QStringLiteral("ana@a.es"));
    EXPECT_EQ(ventana.mTemp.size(), 5);
    EXPECT_EQ(ventana.mTemp.first(), QStringLiteral("Ana <ana@a.es>"));
    // The progress bar ends at the last account's count, 2, and is hidden once the check is over.
    EXPECT_EQ(ventana.progresoMaximo, 2);
    EXPECT_EQ(ventana.progresoPosicion, 2);
    EXPECT_FALSE(ventana.progresoVisible);
    EXPECT_TRUE(ventana.visualizarHabilitado);
    EXPECT_FALSE(ventana.cancelarHabilitado);
    EXPECT_TRUE(registro().contains(QStringLiteral("Email recibidos antiguos eliminados: 1")));
    EXPECT_TRUE(registro().contains(QStringLiteral("Conectado a %1, obteniendo nº de Email").arg(dovecot().servidor())));
    EXPECT_TRUE(registro().contains(QStringLiteral("Obteniendo datos del E-Mail 3")));

    // One notice per account, the second refreshed with every new message so far.
    EXPECT_EQ(ventana.avisos, (QList<int>{3, 5}));
    EXPECT_EQ(ventana.remitentes().size(), 5);
}

TEST_P(Ciclo, SpamBorradoEnElServidorYContadores)
{
    // The u1 subject is written in upper case and must still be caught.
    criterio(QStringLiteral("ASUNTO"), QStringLiteral("Oferta increíble"));
    const QString u1 = cuenta({mensaje(QStringLiteral("a@a.es"), QStringLiteral("hola"), QStringLiteral("1@a")),
        mensaje(QStringLiteral("spam@s.es"), QStringLiteral("OFERTA INCREÍBLE"), QStringLiteral("2@a")),
        mensaje(QStringLiteral("c@c.es"), QStringLiteral("adios"), QStringLiteral("3@a"))});
    const QString u2 = cuenta({mensaje(QStringLiteral("d@d.es"), QStringLiteral("cuatro"), QStringLiteral("4@a")),
        mensaje(QStringLiteral("spam@s.es"), QStringLiteral("Oferta increíble"), QStringLiteral("5@a"))});
    configuracion.eliminarSpam = true;
    configuracion.historicoGuardarSpam = true;

    ciclo.actComprobarEMailExecute();

    // Every account's session ended with QUIT: the spam of both is gone before any later
    // check, with nothing left open.
    EXPECT_FALSE(sesion.IdPOP31.conectado());
    EXPECT_EQ(dovecot().mensajesEnBuzon(u1), 2) << "the spam is gone, the others stay";
    EXPECT_EQ(dovecot().mensajesEnBuzon(u2), 1);
    EXPECT_EQ(ventana.infoEMail, QStringLiteral("Nº EMail: 5  |  Calificados como Spam: 2 - eliminados: 2"));
    // A deletion counts once the server has confirmed it, at the account's end.
    EXPECT_TRUE(ventana.estados.contains(QStringLiteral("Obteniendo datos de %1[%2]   2 de 2  Spam (1) Eliminados (0)").arg(dovecot().servidor(), u2)));
    EXPECT_EQ(recibidos(QStringLiteral("SPAM")), (QStringList{QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("S")}));
    EXPECT_EQ(recibidos(QStringLiteral("ELIMINADO")), (QStringList{QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("S")}));
    // A catch by a subject criterion is recorded as "Asunto".
    EXPECT_EQ(recibidos(QStringLiteral("TIPOREGLA"))[1], QStringLiteral("Asunto"));
    // historicoGuardarSpam puts only the two spam rows into historico, and both are marked
    // deleted.
    EXPECT_EQ(columna(QStringLiteral("select ID from historico order by ID")), (QStringList{QStringLiteral("<2@a>"), QStringLiteral("<5@a>")}));
    EXPECT_EQ(columna(QStringLiteral("select ELIMINADO from historico")), QStringList(2, QStringLiteral("S")));
    ASSERT_EQ(ventana.cuentas.size(), 2);
    // Each account reports its own confirmed deletion.
    EXPECT_EQ(ventana.cuentas[0].eliminados, 1);
    EXPECT_EQ(ventana.cuentas[1].eliminados, 1);
}

// Faults a real server will not show on demand: whatever goes wrong between a DELE and its
// QUIT, nothing is recorded as deleted and the server keeps the message.
struct CasoBorradoSinConfirmar {
    const char* nombre;
    // Script lines after the common greeting and log-in.
    QByteArrayList guion;       // after the log-in
    QStringList eliminado;      // ELIMINADO of the rows
    // Whether the client's sent bytes must contain "DELE 1".
    bool dele;                  // a DELE reached the server
    QString motivo;             // how the account's reason begins (empty: read whole)
    // Copied into configuracion.descargarContenido for this case only.
    bool descargarContenido = false;
};

TEST_P(Ciclo, SinQuitAceptadoNadaSeDaPorEliminado)
{
    // Spam: a criterion catches the sender. Its bytes as LIST counts them.
    const QByteArray spam = "From: spam@s.es\r\nSubject: x\r\n\r\n";
    const QByteArray t = QByteArray::number(spam.size());
    // "C:" lines are what the client must send and "S:" lines are the server's answers. Message
    // 1's header comes from TOP 1 0 and its size from LIST 1.
    const QByteArrayList uno{"C: TOP 1 0", "S: +OK", "S: From: spam@s.es", "S: Subject: x", "S: ", "S: .", "C: LIST 1", "S: +OK 1 " + t};
    // The spam message is fetched whole with RETR before its DELE.
    const QByteArrayList retrUno{"C: RETR 1", "S: +OK", "S: From: spam@s.es", "S: Subject: x", "S: ", "S: ."};
    // Message 2 comes from another sender, so it is good mail and is never deleted.
    const QByteArrayList dos{"C: TOP 2 0", "S: +OK", "S: From: b@b.es", "S: Subject: y", "S: ", "S: .", "C: LIST 2", "S: +OK 2 30"};
    const QString n = QStringLiteral("N");
    // The scripts also use CERRAR, where the server closes, and SILENCIO, where it stops
    // answering. Only the first case reaches an accepted QUIT.
    const CasoBorradoSinConfirmar casos[] = {
        {"QUIT aceptado", QByteArrayList{"C: STAT", "S: +OK 2 60"} + uno + retrUno + QByteArrayList{"C: DELE 1", "S: +OK"} + dos
                + QByteArrayList{"C: QUIT", "S: +OK"},
            {QStringLiteral("S"), n}, true, {}},
        {"QUIT rechazado", QByteArrayList{"C: STAT", "S: +OK 2 60"} + uno + retrUno + QByteArrayList{"C: DELE 1", "S: +OK"} + dos
                + QByteArrayList{"C: QUIT", "S: -ERR no se ha podido"},
            {n, n}, true, QStringLiteral("QUIT rechazado: no se ha podido")},
        {"conexión perdida entre DELE y QUIT", QByteArrayList{"C: STAT", "S: +OK 2 60"} + uno + retrUno + QByteArrayList{"C: DELE 1", "S: +OK", "C: TOP 2 0", "CERRAR"},
            {n}, true, QStringLiteral("El servidor POP3 ha cerrado la conexión")},
        // A faulty server answers DELE twice: the next answer read would be out of step.
        {"+OK de más tras DELE", QByteArrayList{"C: STAT", "S: +OK 2 60"} + uno + retrUno + QByteArrayList{"C: DELE 1", "S: +OK", "S: +OK", "SILENCIO"},
            {n}, true, QStringLiteral("")},
        // RETR hands over another message than TOP described: nothing of the session is trusted.
        {"RETR de otro mensaje", QByteArrayList{"C: STAT", "S: +OK 2 60"} + uno
                + QByteArrayList{"C: RETR 1", "S: +OK", "S: From: otro@o.es", "S: Subject: x", "S: ", "S: .", "SILENCIO"},
            {}, false, QStringLiteral("RETR 1 no entrega el mensaje"), true},
        {"STAT rechazado", {"C: STAT", "S: -ERR buzón en uso"}, {}, false, QStringLiteral("STAT rechazado: buzón en uso")},
    };
    configuracion.eliminarSpam = true;
    configuracion.logErroresImportante = true;
    configuracion.logErroresNoImportante = true;
    criterio(QStringLiteral("DESDE"), QStringLiteral("spam@s.es"));
    // A 2 s wait lets the SILENCIO cases end quickly.
    sesion.IdPOP31.establecerTiempoEspera(2000);
    // recibidos is not cleared between cases: each check removes earlier rows itself, as
    // DosCuentasSinSpam shows in its log.
    for (const CasoBorradoSinConfirmar& c : casos) {
        SCOPED_TRACE(c.nombre);
        configuracion.descargarContenido = c.descargarContenido;
        datos->ejecutar(QStringLiteral("delete from cuentas"));
        datos->ejecutar(QStringLiteral("delete from log"));
        ventana.cuentas.clear();
        // Every script opens with a greeting, a refused CAPA and a USER/PASS log-in. With
        // Acceso::Fabrica the session reaches it through the socket factory installed on the next
        // line.
        ServidorPOP3Guion servidor({QByteArrayList{"S: +OK listo", "C: CAPA", "S: -ERR no", "C: USER ana", "S: +OK",
                                        "C: PASS clave-Guion", "S: +OK dentro"}
                                       + c.guion},
            ServidorPOP3Guion::Acceso::Fabrica);
        sesion.IdPOP31.establecerFabricaSocket(servidor.fabrica());
        datos->tCuentas.insertar({{QStringLiteral("EMAIL"), QStringLiteral("ana@local")}, {QStringLiteral("POP3"), servidor.servidor()},
            {QStringLiteral("USUARIO"), QStringLiteral("ana")}, {QStringLiteral("CONTRASENA"), QStringLiteral("clave-Guion")},
            {QStringLiteral("ACTIVA"), QStringLiteral("S")}});

        ciclo.actComprobarEMailExecute();

        // errores() is empty only if the client kept to the script line by line.
        EXPECT_TRUE(servidor.errores().isEmpty()) << servidor.errores().toStdString();
        EXPECT_EQ(servidor.recibido().contains("DELE 1"), c.dele);
        EXPECT_EQ(recibidos(QStringLiteral("ELIMINADO")), c.eliminado);
        ASSERT_EQ(ventana.cuentas.size(), 1);
        // Only the case with an accepted QUIT counts as read whole, with one deletion counted and
        // shown.
        const bool entera = QByteArray(c.nombre) == "QUIT aceptado";
        EXPECT_EQ(ventana.cuentas[0].leida, entera) << ventana.cuentas[0].motivo.toStdString();
        EXPECT_TRUE(ventana.cuentas[0].motivo.startsWith(c.motivo)) << ventana.cuentas[0].motivo.toStdString();
        EXPECT_EQ(ventana.cuentas[0].eliminados, entera ? 1 : 0);
        EXPECT_EQ(ventana.infoEMail.endsWith(QStringLiteral("eliminados: 1")), entera) << ventana.infoEMail.toStdString();
        // A DELE that went out without an accepted QUIT leaves exactly one log line saying so.
        if (c.dele && !entera) {
            EXPECT_TRUE(registro().filter(QStringLiteral("no se ha confirmado en el servidor")).size() == 1)
                << registro().join('\n').toStdString();
        }
        // Every case, failed or not, ends with the session closed.
        EXPECT_FALSE(sesion.IdPOP31.conectado());
    }
    configuracion.descargarContenido = false;
}

TEST_P(Ciclo, UnBorradoQueNoSeConfirmoSeRepiteConUnaSolaCopia)
{
    // Both sessions are identical up to the client's QUIT. Only the server's answer to QUIT
    // differs.
    const QByteArrayList leer{"S: +OK listo", "C: CAPA", "S: -ERR no", "C: USER ana", "S: +OK", "C: PASS clave-Guion",
        "S: +OK dentro", "C: STAT", "S: +OK 1 31", "C: TOP 1 0", "S: +OK", "S: From: spam@s.es", "S: Subject: x", "S: ", "S: .",
        "C: LIST 1", "S: +OK 1 31", "C: RETR 1", "S: +OK", "S: From: spam@s.es", "S: Subject: x", "S: ", "S: .", "C: DELE 1",
        "S: +OK", "C: QUIT"};
    // The first QUIT is refused, so the message stays and the next check deletes it again.
    ServidorPOP3Guion servidor({leer + QByteArrayList{"S: -ERR no"}, leer + QByteArrayList{"S: +OK"}}, ServidorPOP3Guion::Acceso::Fabrica);
    sesion.IdPOP31.establecerFabricaSocket(servidor.fabrica());
    datos->tCuentas.insertar({{QStringLiteral("EMAIL"), QStringLiteral("ana@local")}, {QStringLiteral("POP3"), servidor.servidor()},
        {QStringLiteral("USUARIO"), QStringLiteral("ana")}, {QStringLiteral("CONTRASENA"), QStringLiteral("clave-Guion")},
        {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
    criterio(QStringLiteral("DESDE"), QStringLiteral("spam@s.es"));
    configuracion.eliminarSpam = true;

    ciclo.actComprobarEMailExecute();
    // After the refused QUIT the row still says N.
    EXPECT_EQ(recibidos(QStringLiteral("ELIMINADO")), QStringList{QStringLiteral("N")});
    ciclo.actComprobarEMailExecute();
    // The second check repeats the DELE, the QUIT is accepted, and the same row turns S.
    EXPECT_EQ(recibidos(QStringLiteral("ELIMINADO")), QStringList{QStringLiteral("S")});
    EXPECT_TRUE(servidor.errores().isEmpty()) << servidor.errores().toStdString();
    // Papelera keeps one copy of the message, with one attempt for each of the two checks that
    // tried to delete it.
    const QList<CopiaPapelera> copias = Papelera::leer();
    ASSERT_EQ(copias.size(), 1);
    EXPECT_EQ(copias[0].intentos.size(), 2);
}

TEST_P(Ciclo, LaPuntuacionJuzgaElCuerpoEnUnaComprobacionPorDefecto)
{
    // What tells spam from good mail is only in the body; the header says nothing either way.
    const auto con = [](int i, const QString& cuerpo) {
        // %1 keeps Message-Ids apart, while i % 37 spreads senders and subjects over 37 values.
        // Both sets of 200 cover every value, e.g. 40 and 1003 both give r3.
        return QStringLiteral("Message-Id: <p%1@x>\r\nFrom: r%2@correo.es\r\nSubject: Hola %2\r\n\r\n%3\r\n").arg(i).arg(i % 37).arg(cuerpo).toUtf8();
    };
    const QString spam = QStringLiteral("casino ganador jackpot apuestas bonificacion");
    const QString bueno = QStringLiteral("reunion informe proyecto presupuesto calendario");
    {
        // All 400 learnings go into one transaction, committed at the end.
        Transaccion t;
        for (int i = 0; i < 200; ++i) {
            aprenderPuntuacionOLanzar(datosDeMensaje(con(i, spam)), true);
            aprenderPuntuacionOLanzar(datosDeMensaje(con(1000 + i, bueno)), false);
        }
        t.confirmar();
    }
    // Message 5000 carries the spam words and 5001 the good ones.
    cuenta({con(5000, spam), con(5001, bueno)});
    // The default check does not download content, yet the score must still see the body.
    ASSERT_FALSE(configuracion.descargarContenido);

    ciclo.actComprobarEMailExecute();
    EXPECT_EQ(recibidos(QStringLiteral("SPAM")), (QStringList{QStringLiteral("S"), QStringLiteral("N")}));
    // A catch by score is recorded as "Puntuación".
    EXPECT_EQ(recibidos(QStringLiteral("TIPOREGLA")).first(), QStringLiteral("Puntuación"));
    // The body was read for the score alone: no row keeps it.
    EXPECT_EQ(recibidos(QStringLiteral("CONTENIDO1")), (QStringList{QString(), QString()}));
}

// A probability that rounds to exactly 1 is no reason to delete: the score alone deletes
// only when the user chose so, and then on its evidence.
TEST_P(Ciclo, LaPuntuacionSolaNoBorraSalvoQueSeElija)
{
    const auto con = [](int i, const QString& cuerpo) {
        return QStringLiteral("Message-Id: <p%1@x>\r\nFrom: r%2@correo.es\r\nSubject: Hola %2\r\n\r\n%3\r\n").arg(i).arg(i % 37).arg(cuerpo).toUtf8();
    };
    QStringList palabras;
    for (int i = 0; i < 40; ++i)
        palabras << QStringLiteral("oferta%1").arg(i);
    const QString spam = palabras.join(QLatin1Char(' '));
    {
        Transaccion t;
        for (int i = 0; i < 200; ++i) {
            aprenderPuntuacionOLanzar(datosDeMensaje(con(i, spam)), true);
            aprenderPuntuacionOLanzar(datosDeMensaje(con(1000 + i, QStringLiteral("reunion informe proyecto presupuesto"))), false);
        }
        t.confirmar();
    }
    const QString u = cuenta({con(5000, spam)});
    configuracion.eliminarSpam = true;
    // puntuacionEliminar is off by default, so the message is marked as spam and kept.
    ASSERT_FALSE(configuracion.puntuacionEliminar);

    ciclo.actComprobarEMailExecute();
    EXPECT_EQ(recibidos(QStringLiteral("SPAM")), QStringList{QStringLiteral("S")});
    EXPECT_EQ(recibidos(QStringLiteral("ELIMINADO")), QStringList{QStringLiteral("N")});
    EXPECT_EQ(dovecot().mensajesEnBuzon(u), 1);
    // The new row shows its score at once: the user sees why it is spam.
    ASSERT_EQ(ventana.filasRejilla.size(), 1);
    EXPECT_EQ(ventana.filasRejilla[0].value(QStringLiteral("PUNTUACION")).toDouble(), 100.0) << "the probability saturated";

    // Once it is on, the next check deletes the same message from the server.
    configuracion.puntuacionEliminar = true;
    ciclo.actComprobarEMailExecute();
    EXPECT_EQ(dovecot().mensajesEnBuzon(u), 0) << "chosen, overwhelming evidence deletes it";
}

TEST_P(Ciclo, UnHistoricoQueNoSeEscribeNoDejaBorrar)
{
    // The history refuses the message's row: its deletion would leave no record of it.
    datos->ejecutar(GetParam() == MotorBD::SQLite
            ? QStringLiteral("CREATE TRIGGER sinHistorico BEFORE INSERT ON historico BEGIN SELECT RAISE(ABORT, 'no'); END")
            : QStringLiteral("CREATE TRIGGER sinHistorico BEFORE INSERT ON historico FOR EACH ROW "
                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'no'"));
    criterio(QStringLiteral("DESDE"), QStringLiteral("spam@s.es"));
    const QString u = cuenta({mensaje(QStringLiteral("spam@s.es"), QStringLiteral("x"), QStringLiteral("1@s"))});
    configuracion.eliminarSpam = true;
    configuracion.historicoGuardarSpam = true;

    ciclo.actComprobarEMailExecute();
    // The trigger is dropped before the assertions query the database.
    datos->ejecutar(QStringLiteral("DROP TRIGGER sinHistorico"));
    // The deletion is given up: the message stays, its row says N, the account is not read, and
    // Papelera holds no copy.
    EXPECT_EQ(dovecot().mensajesEnBuzon(u), 1);
    EXPECT_EQ(recibidos(QStringLiteral("ELIMINADO")), QStringList{QStringLiteral("N")});
    ASSERT_EQ(ventana.cuentas.size(), 1);
    EXPECT_FALSE(ventana.cuentas[0].leida);
    EXPECT_TRUE(Papelera::leer().isEmpty());
}

TEST_P(Ciclo, CuentasDificilesNoDetienenLaComprobacion)
{
    // PuertoCerrado gives a local port with nothing listening, so the first account fails to
    // connect.
    const PuertoCerrado cerrado;
    const QString inalcanzable = QStringLiteral("127.0.0.1:%1").arg(cerrado.puerto());
    cuenta({}, inalcanzable);
    // An empty mailbox: its count of 0 is shown, and it gets no notice.
    const QString vacia = cuenta({});
    cuenta({mensaje(QStringLiteral("a@a.es"), QStringLiteral("hola"), QStringLiteral("1@a"))});
    configuracion.sonido = true;
    configuracion.visualizarAviso = true;

    ciclo.actComprobarEMailExecute();

    EXPECT_TRUE(ventana.estados.contains(QStringLiteral("Error en la conexión a ") + inalcanzable));
    EXPECT_TRUE(ventana.estados.contains(QStringLiteral("Nº de E-Mail de %1 en %2: 0").arg(vacia, dovecot().servidor())));
    EXPECT_EQ(ventana.paneles[0], QStringLiteral("Nº de E-Mail Total: 1"));
    EXPECT_EQ(recibidos(QStringLiteral("ID")), QStringList{QStringLiteral("<1@a>")});
    EXPECT_EQ(ventana.avisos, QList<int>{1}) << "no notice for the empty one";
    // One sound and one notice, both for the only account with mail.
    EXPECT_EQ(ventana.sonidos, 1);
}

TEST_P(Ciclo, CancelarDuranteElTercerMensaje)
{
    cuenta({mensaje(QStringLiteral("a@a.es"), QStringLiteral("1"), QStringLiteral("1@a")), mensaje(QStringLiteral("b@a.es"), QStringLiteral("2"), QStringLiteral("2@a")),
        mensaje(QStringLiteral("c@a.es"), QStringLiteral("3"), QStringLiteral("3@a")), mensaje(QStringLiteral("d@a.es"), QStringLiteral("4"), QStringLiteral("4@a"))});
    cuenta({mensaje(QStringLiteral("e@a.es"), QStringLiteral("5"), QStringLiteral("5@a"))});
    configuracion.visualizarAviso = true;
    int llamadas = 0;
    // Called each time the check lets window messages run. The counter tells when to act.
    ventana.alDejarPasarMensajes = [&] {
        // 1: after connecting; 2..5: before messages 1..4. "Cancelar" arrives while the third is read,
        // and a timer tick tries to start a second check.
        if (++llamadas == 5) {
            // A nested call returns false while a check is running.
            EXPECT_FALSE(ciclo.actComprobarEMailExecute()) << "no check inside a check";
            ventana.cancelar = true;
        }
    };

    ciclo.actComprobarEMailExecute();

    // The third message is finished before the cancel takes effect. The fourth and the second
    // account are never read.
    EXPECT_EQ(recibidos(QStringLiteral("ID")), (QStringList{QStringLiteral("<1@a>"), QStringLiteral("<2@a>"), QStringLiteral("<3@a>")}));
    EXPECT_EQ(ventana.infoEMail, QStringLiteral("Nº EMail: 3  (COMPROBACIÓN CANCELADA POR EL USUARIO)"));
    // The cancel is the only log line.
    EXPECT_EQ(registro(), QStringList{QStringLiteral("Comprobación cancelada por el usuario")});
    // The cancel request is used up, so the flag is back to false.
    EXPECT_FALSE(ventana.cancelar);
    EXPECT_FALSE(ventana.cancelarHabilitado);
    // The check is over: no bar left behind, and the rows it listed can be viewed.
    EXPECT_FALSE(ventana.progresoVisible);
    EXPECT_TRUE(ventana.visualizarHabilitado);
    EXPECT_TRUE(ventana.avisos.isEmpty()) << "no notice for a cancelled account";
    // enCurso is false, so the next check may start.
    EXPECT_FALSE(ciclo.enCurso());
}

TEST_P(Ciclo, UnaCancelacionTardiaNoDetieneLaSiguiente)
{
    cuenta({mensaje(QStringLiteral("a@a.es"), QStringLiteral("1"), QStringLiteral("1@a"))});
    ventana.cancelar = true; // pressed after the last message of an earlier check
    ciclo.actComprobarEMailExecute();
    // The stale flag does not stop this check: the message is read.
    EXPECT_EQ(recibidos(QStringLiteral("ID")), QStringList{QStringLiteral("<1@a>")});
    // The total panel shows the one message read.
    EXPECT_EQ(ventana.paneles[0], QStringLiteral("Nº de E-Mail Total: 1"));
}

TEST_P(Ciclo, SinCuentaActivaTerminaSinError)
{
    // An old row that the check must still remove.
    datos->tEmailRecibidos.insertar({{QStringLiteral("ID"), QStringLiteral("viejo")}});
    // An inactive account: nothing is read.
    datos->tCuentas.insertar({{QStringLiteral("POP3"), dovecot().servidor()}, {QStringLiteral("ACTIVA"), QStringLiteral("N")}});
    configuracion.logErroresNoImportante = true;
    ciclo.actComprobarEMailExecute();
    EXPECT_EQ(valor(QStringLiteral("select count(*) from recibidos")).toInt(), 0);
    EXPECT_EQ(ventana.paneles[0], QStringLiteral("Nº de E-Mail Total: 0"));
    // logErroresNoImportante is on, yet no error is logged.
    EXPECT_TRUE(registro().isEmpty());
    EXPECT_FALSE(ventana.cancelarHabilitado);
}

TEST_P(Ciclo, ConfianzaFiltroApagadoEHistorico)
{
    criterio(QStringLiteral("DESDE"), QStringLiteral("jefe@a.es"));
    // A trusted sender entry.
    datos->tConfianza.insertar({{QStringLiteral("EMAIL"), QStringLiteral("amiga@a.es")}, {QStringLiteral("ACTIVO"), QStringLiteral("S")}});
    const QList<QByteArray> correo{mensaje(QStringLiteral("amiga@a.es"), QStringLiteral("hola"), QStringLiteral("1@a")),
        mensaje(QStringLiteral("jefe@a.es"), QStringLiteral("reunión"), QStringLiteral("2@a"))};
    const QString usuario = cuenta(correo);
    configuracion.historicoGuardarConfianza = true;
    configuracion.eliminarSpam = true;

    ciclo.actComprobarEMailExecute();
    // The trusted sender is marked "Confianza" and never judged. The sender criterion catches the
    // other message as "E-Mail origen".
    EXPECT_EQ(recibidos(QStringLiteral("TIPOREGLA")), (QStringList{QStringLiteral("Confianza"), QStringLiteral("E-Mail origen")}));
    // historicoGuardarConfianza stores only the trusted row.
    EXPECT_EQ(columna(QStringLiteral("select ID from historico")), QStringList{QStringLiteral("<1@a>")});

    // The same server trusted as a whole: nothing is spam and nothing is deleted.
    sesion.IdPOP31.desconectar();
    // Only the trusted message is left: the caught one was deleted.
    ASSERT_EQ(dovecot().mensajesEnBuzon(usuario), 1);
    // A fresh mailbox holds both messages again. The old account is switched off, and the server
    // is trusted as a whole.
    const QString otro = cuenta(correo);
    datos->ejecutar(QStringLiteral("update cuentas set ACTIVA = 'N' where USUARIO = ?"), {usuario});
    datos->tServidores.insertar({{QStringLiteral("NOMBRE"), dovecot().servidor()}, {QStringLiteral("CONFIANZA"), QStringLiteral("S")}});
    ciclo.actComprobarEMailExecute();
    sesion.IdPOP31.desconectar();
    EXPECT_EQ(recibidos(QStringLiteral("TIPOREGLA")), (QStringList{QStringLiteral("Confianza"), QStringLiteral("Confianza")}));
    EXPECT_EQ(recibidos(QStringLiteral("SPAM")), (QStringList{QStringLiteral("N"), QStringLiteral("N")}));
    // Both messages stay in the new mailbox.
    EXPECT_EQ(dovecot().mensajesEnBuzon(otro), 2);

    // The filter switched off: nothing is judged.
    configuracion.comprobarSpamActivo = false;
    ciclo.actComprobarEMailExecute();
    // With comprobarSpamActivo off, every row is "No comprobado".
    EXPECT_EQ(recibidos(QStringLiteral("TIPOREGLA")), (QStringList{QStringLiteral("No comprobado"), QStringLiteral("No comprobado")}));
}

TEST_P(Ciclo, UnBorradoRechazadoTerminaLaCuentaNoLaComprobacion)
{
    // A server that refuses DELE after accepting TOP and LIST: a fault Dovecot will not show.
    const QByteArrayList guion{"S: +OK listo", "C: CAPA", "S: -ERR no", "C: USER ana", "S: +OK", "C: PASS clave-Guion",
        "S: +OK dentro", "C: STAT", "S: +OK 2 100", "C: TOP 1 0", "S: +OK", "S: From: spam@s.es", "S: Subject: x",
        "S: ", "S: .", "C: LIST 1", "S: +OK 1 31", "C: RETR 1", "S: +OK", "S: From: spam@s.es", "S: Subject: x", "S: ",
        "S: .", "C: DELE 1", "S: -ERR buzón bloqueado clave-Guion", "C: QUIT", "S: +OK"};
    ServidorPOP3Guion servidor({guion});
    datos->tCuentas.insertar({{QStringLiteral("EMAIL"), QStringLiteral("ana@local")}, {QStringLiteral("POP3"), servidor.servidor()},
        {QStringLiteral("USUARIO"), QStringLiteral("ana")}, {QStringLiteral("CONTRASENA"), QStringLiteral("clave-Guion")},
        {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
    cuenta({mensaje(QStringLiteral("a@a.es"), QStringLiteral("hola"), QStringLiteral("siguiente@a"))});
    criterio(QStringLiteral("DESDE"), QStringLiteral("spam@s.es"));
    configuracion.eliminarSpam = true;
    configuracion.logErroresNoImportante = true;

    ciclo.actComprobarEMailExecute();
    EXPECT_TRUE(servidor.errores().isEmpty()) << servidor.errores().toStdString();
    const QStringList errores = columna(QStringLiteral("select TEXTO from log where TIPO = 'Error'"));
    ASSERT_EQ(errores.size(), 1);
    // Logged as "Error al leer email: " followed by the error type, " : " and the message.
    EXPECT_EQ(errores[0], QStringLiteral("Error al leer email: ErrorProtocolo : DELE 1 rechazado: buzón bloqueado ***"));
    // Its row was written before the DELE and says it is still there; message 2 was never read.
    EXPECT_EQ(recibidos(QStringLiteral("ELIMINADO")), (QStringList{QStringLiteral("N"), QStringLiteral("N")}));
    EXPECT_EQ(recibidos(QStringLiteral("ID")).last(), QStringLiteral("<siguiente@a>")) << "the next account is checked";
    ASSERT_EQ(ventana.cuentas.size(), 2);
    EXPECT_FALSE(ventana.cuentas[0].leida);
    EXPECT_EQ(ventana.cuentas[0].motivo, QStringLiteral("DELE 1 rechazado: buzón bloqueado ***"));
    EXPECT_TRUE(ventana.cuentas[1].leida);
    // The total counts the spam row and the next account's message.
    EXPECT_EQ(ventana.paneles[0], QStringLiteral("Nº de E-Mail Total: 2"));
}

TEST_P(Ciclo, UnaSesionPerdidaNoDejaFilasVaciasYSigueConLaSiguienteCuenta)
{
    // The server closes the connection while the first message's header is asked for.
    ServidorPOP3Guion servidor({{"S: +OK listo", "C: CAPA", "S: -ERR no", "C: USER ana", "S: +OK", "C: PASS clave-Guion",
        "S: +OK dentro", "C: STAT", "S: +OK 3 300", "C: TOP 1 0", "CERRAR"}});
    datos->tCuentas.insertar({{QStringLiteral("EMAIL"), QStringLiteral("ana@local")}, {QStringLiteral("POP3"), servidor.servidor()},
        {QStringLiteral("USUARIO"), QStringLiteral("ana")}, {QStringLiteral("CONTRASENA"), QStringLiteral("clave-Guion")},
        {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
    cuenta({mensaje(QStringLiteral("a@a.es"), QStringLiteral("hola"), QStringLiteral("1@a"))});
    configuracion.logErroresNoImportante = true;

    ciclo.actComprobarEMailExecute();
    // No row at all for that server, not even for message 1.
    EXPECT_EQ(valor(QStringLiteral("select count(*) from recibidos where POP3 = ?"), {servidor.servidor()}).toInt(), 0)
        << "what came before the session was lost may not be that message; the others are not invented";
    // The status bar names the server whose connection failed.
    EXPECT_TRUE(ventana.estados.contains(QStringLiteral("Error en la conexión a ") + servidor.servidor()));
    EXPECT_TRUE(registro().contains(QStringLiteral("Error al leer email: ErrorConexion : El servidor POP3 ha cerrado la conexión")));
    EXPECT_TRUE(recibidos(QStringLiteral("ID")).contains(QStringLiteral("<1@a>"))) << "the next account is checked";
    ASSERT_EQ(ventana.cuentas.size(), 2);
    // The scripted account is unread, while the next account is read.
    EXPECT_FALSE(ventana.cuentas[0].leida);
    EXPECT_EQ(ventana.paneles[0], QStringLiteral("Nº de E-Mail Total: 1"));
}

struct CasoMensajeNoLeido {
    const char* nombre;
    QByteArrayList guion; // from the asking for message 2
    QStringList tipoRegla; // of every row, the next account's last
    // SPAM of every row, in the same order.
    QStringList spam;
};

TEST_P(Ciclo, LoQueNoSeLeyoNoSeJuzgaNiSeBorraYLaComprobacionSigue)
{
    // With this option, a header that has neither sender nor subject counts as spam.
    configuracion.spamSiAsuntoRemitenteBlanco = true;
    configuracion.eliminarSpam = true;
    configuracion.logErroresNoImportante = true;
    // A temporary refusal, given to every command about message 2.
    const QByteArray temporal = "-ERR [SYS/TEMP] mailbox temporarily unavailable";
    const QString n = QStringLiteral("N");
    // Message 1, which no rule catches, leaves TIPOREGLA empty, and so does the next account's
    // row. Only the refused message gets a row of its own, marked "No comprobado".
    const CasoMensajeNoLeido casos[] = {
        // The server refuses to hand the message over: nothing is known of it.
        {"rechazado", {"C: TOP 2 0", "S: " + temporal, "C: RETR 2", "S: " + temporal, "C: LIST 2", "S: " + temporal,
            "C: QUIT", "S: +OK"}, {QString(), QStringLiteral("No comprobado"), QString()}, {n, n, n}},
        // Lost while it was read: not recorded at all, it is read again next time.
        {"conexionCortada", {"C: TOP 2 0", "CERRAR"}, {QString(), QString()}, {n, n}},
        // A header that really is blank is spam; its row is written before its DELE, and a
        // session lost there only ends the account.
        {"borradoSinConexion", {"C: TOP 2 0", "S: +OK", "S: ", "S: .", "C: LIST 2", "S: +OK 2 2", "C: RETR 2", "S: +OK",
            "S: ", "S: .", "C: DELE 2", "CERRAR"},
            {QString(), QStringLiteral("Sin datos"), QString()}, {n, QStringLiteral("S"), n}},
    };
    for (const CasoMensajeNoLeido& c : casos) {
        SCOPED_TRACE(c.nombre);
        datos->ejecutar(QStringLiteral("delete from cuentas"));
        // The prefix common to every case: STAT claims 2 messages, and message 1's header and size
        // are read.
        ServidorPOP3Guion servidor({QByteArrayList{"S: +OK listo", "C: CAPA", "S: -ERR no", "C: USER ana", "S: +OK",
                                        "C: PASS clave-Guion", "S: +OK dentro", "C: STAT", "S: +OK 2 200", "C: TOP 1 0",
                                        "S: +OK", "S: From: Real <real@a.es>", "S: Subject: de verdad", "S: ", "S: .",
                                        "C: LIST 1", "S: +OK 1 100"}
            + c.guion});
        datos->tCuentas.insertar({{QStringLiteral("EMAIL"), QStringLiteral("ana@local")}, {QStringLiteral("POP3"), servidor.servidor()},
            {QStringLiteral("USUARIO"), QStringLiteral("ana")}, {QStringLiteral("CONTRASENA"), QStringLiteral("clave-Guion")},
            {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
        cuenta({mensaje(QStringLiteral("a@a.es"), QStringLiteral("hola"), QStringLiteral("siguiente@a"))});

        ciclo.actComprobarEMailExecute();
        // Disconnected after each case so that the next script starts a new session.
        sesion.IdPOP31.desconectar();

        EXPECT_TRUE(servidor.errores().isEmpty()) << servidor.errores().toStdString();
        // Unless the case's message is spam, DELE 2 must never be sent.
        if (!c.spam.contains(QStringLiteral("S"))) {
            EXPECT_FALSE(servidor.recibido().contains("DELE 2")) << "never deleted unread";
        }
        EXPECT_EQ(recibidos(QStringLiteral("TIPOREGLA")), c.tipoRegla);
        EXPECT_EQ(recibidos(QStringLiteral("SPAM")), c.spam);
        // No row is marked deleted in any case.
        EXPECT_EQ(recibidos(QStringLiteral("ELIMINADO")), QStringList(c.spam.size(), n));
        EXPECT_EQ(recibidos(QStringLiteral("ID")).last(), QStringLiteral("<siguiente@a>")) << "the next account is checked";
        EXPECT_EQ(ventana.paneles[0], QStringLiteral("Nº de E-Mail Total: %1").arg(c.spam.size()));
        // The check adds no criterion rows, not even for the blank-header catch.
        EXPECT_EQ(valor(QStringLiteral("select count(*) from criteriosspam")).toInt(), 0);
    }
}

struct CasoServidorSinMedida {
    const char* nombre;
    // Script lines from STAT on. CAPA decides whether UIDL is used.
    QByteArrayList guion; // from STAT on
    const char* motivo;   // the start of the account's reason
    QStringList tipoRegla; // of its rows
    // Bytes that the client must never send.
    QByteArray nuncaEnviado;
};

// A server that claims, lists, refuses or drips without end holds neither the memory, the
// database nor the check: its account fails with a reason and the next one is read.
TEST_P(Ciclo, UnServidorSinMedidaNoRetieneLaComprobacion)
{
    configuracion.logErroresNoImportante = true;
    // The bound of one message, in seconds, short enough for a test.
    carpeta->escribirIni(QStringLiteral("[Opciones generales]\n%1=5\n").arg(SesionCorreo::claveTiempoMensaje).toUtf8());
    const QByteArray negativa = "-ERR [SYS/PERM] no se puede leer";
    QByteArrayList negadas;
    // Each of the negativasSeguidasMaximas first messages is refused on TOP, RETR and LIST. The
    // case expects the account to stop there, so "TOP 4" never goes out.
    for (int n = 1; n <= CicloComprobacion::negativasSeguidasMaximas; ++n) {
        const QByteArray num = QByteArray::number(n);
        negadas << "C: TOP " + num + " 0" << "S: " + negativa << "C: RETR " + num << "S: " + negativa << "C: LIST " + num
                << "S: " + negativa;
    }
    // A header line of over 2100 bytes, sent slowly as the LENTO line defines. The 5 s bound per
    // message ends it before any QUIT.
    QByteArrayList goteo{"C: STAT", "S: +OK 1 300000", "C: TOP 1 0", "S: +OK", "S: Subject: gota a gota",
        "LENTO 400 30 X-Relleno: " + QByteArray(2100, 'g'), "S: ", "S: ."};
    const QString n = QStringLiteral("No comprobado");
    // 2147483647 is above the 1000000 cap, so UIDL is never asked. A UIDL reply longer than STAT's
    // 2 messages, or a UIDL line over 128 bytes, stops the account before any TOP.
    const CasoServidorSinMedida casos[] = {
        {"statEnorme", {"C: STAT", "S: +OK 2147483647 0"},
            "El servidor POP3 dice tener 2147483647 mensajes: más de los 1000000", {}, "UIDL"},
        {"uidlSinFin", {"C: STAT", "S: +OK 2 200", "C: UIDL", "S: +OK", "S: 1 a", "S: 2 b", "SINFIN+ 3 c"},
            "La respuesta a UIDL tiene más líneas que mensajes (2)", {}, "TOP"},
        {"uidlLineaSinFin", {"C: STAT", "S: +OK 2 200", "C: UIDL", "S: +OK", "SINFIN 1 aaaaaaaa"},
            "Una línea de la respuesta a UIDL supera 128 bytes", {}, "TOP"},
        {"lecturasNegadas", QByteArrayList{"C: STAT", "S: +OK 999999 0"} + negadas + QByteArrayList{"C: QUIT", "S: +OK"},
            "el servidor no entrega 3 mensajes seguidos ([SYS/PERM] no se puede leer): se deja la cuenta en el 3 de 999999",
            {}, "TOP 4"},
        {"goteo", goteo, "Tiempo total agotado esperando al servidor POP3", {}, "QUIT"},
    };
    for (const CasoServidorSinMedida& c : casos) {
        SCOPED_TRACE(c.nombre);
        datos->ejecutar(QStringLiteral("delete from cuentas"));
        datos->ejecutar(QStringLiteral("delete from recibidos"));
        // The CAPA reply advertises UIDL for the uidl cases and TOP for the rest.
        const bool conUIDL = QByteArray(c.nombre).startsWith("uidl");
        ServidorPOP3Guion servidor({QByteArrayList{"S: +OK listo", "C: CAPA", "S: +OK", conUIDL ? "S: UIDL" : "S: TOP", "S: .",
                                        "C: USER ana", "S: +OK", "C: PASS clave-Guion", "S: +OK dentro"}
            + c.guion});
        datos->tCuentas.insertar({{QStringLiteral("EMAIL"), QStringLiteral("ana@local")}, {QStringLiteral("POP3"), servidor.servidor()},
            {QStringLiteral("USUARIO"), QStringLiteral("ana")}, {QStringLiteral("CONTRASENA"), QStringLiteral("clave-Guion")},
            {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
        cuenta({mensaje(QStringLiteral("a@a.es"), QStringLiteral("hola"), QStringLiteral("siguiente@a"))});
        // Cleared so that index 0 is the scripted account.
        ventana.cuentas.clear();

        ciclo.actComprobarEMailExecute();
        sesion.IdPOP31.desconectar();

        ASSERT_EQ(ventana.cuentas.size(), 2);
        EXPECT_FALSE(ventana.cuentas[0].leida);
        EXPECT_TRUE(ventana.cuentas[0].motivo.startsWith(QString::fromUtf8(c.motivo))) << ventana.cuentas[0].motivo.toStdString();
        EXPECT_FALSE(servidor.recibido().contains(c.nuncaEnviado));
        QStringList reglas = c.tipoRegla;
        // The three refused messages each leave a "No comprobado" row. Every case ends with the
        // next account's row, whose TIPOREGLA is empty.
        if (QByteArray(c.nombre) == "lecturasNegadas")
            reglas = {n, n, n};
        reglas << QString();
        EXPECT_EQ(recibidos(QStringLiteral("TIPOREGLA")), reglas);
        EXPECT_EQ(recibidos(QStringLiteral("ID")).last(), QStringLiteral("<siguiente@a>")) << "the next account is checked";
        EXPECT_TRUE(ventana.cuentas[1].leida);
    }
}

// The accounts a check could not read come back with a reason the user understands.
TEST_P(Ciclo, CuentasNoLeidasConSuMotivo)
{
    // A server that stays silent from the start, with no greeting.
    ServidorPOP3Guion silencioso({QByteArrayList{"SILENCIO"}});
    // Long enough for a refused login (the server makes it wait), short for the silent one.
    sesion.IdPOP31.establecerTiempoEspera(5000);
    // Loopback port 1: the connection is refused. Only the server prefix of its reason is checked.
    cuenta({}, QStringLiteral("127.0.0.1:1"));
    // A mailbox whose password is not clave, so its log-in is refused.
    const QString rechazada = dovecot().crearBuzon(QStringLiteral("otra-clave"), {});
    datos->tCuentas.insertar({{QStringLiteral("EMAIL"), rechazada + QStringLiteral("@local")},
        {QStringLiteral("POP3"), dovecot().servidor()}, {QStringLiteral("USUARIO"), rechazada},
        {QStringLiteral("CONTRASENA"), clave}, {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
    cuenta({}, silencioso.servidor());
    const QString buena = cuenta({mensaje(QStringLiteral("a@a.es"), QStringLiteral("hola"), QStringLiteral("1@a"))});

    ciclo.actComprobarEMailExecute();

    ASSERT_EQ(ventana.cuentas.size(), 4);
    QStringList motivos;
    // Reasons keep the account order, each prefixed with its server.
    for (const ResultadoCuenta& r : ventana.cuentas)
        if (!r.leida)
            motivos << r.servidor + QStringLiteral(": ") + r.motivo;
    EXPECT_EQ(motivos.size(), 3);
    EXPECT_TRUE(motivos[0].startsWith(QStringLiteral("127.0.0.1:1: "))) << motivos[0].toStdString();
    EXPECT_EQ(motivos[1], dovecot().servidor() + QStringLiteral(": usuario o contraseña rechazados"));
    EXPECT_EQ(motivos[2], silencioso.servidor() + QStringLiteral(": el servidor no responde; si espera TLS desde el principio, "
                                                                 "escriba su servidor como pop3s://%1").arg(silencioso.servidor()));
    EXPECT_TRUE(ventana.cuentas[3].leida);
    EXPECT_EQ(ventana.cuentas[3].usuario, buena);
    // mensajes counts the one message of the good account.
    EXPECT_EQ(ventana.cuentas[3].mensajes, 1);
}

// The desktop hears of a message once: new and not spam, never again at a later check
// (nor after a restart: what was announced is kept in the database).
TEST_P(Ciclo, CorreoNuevoSeAnunciaUnaSolaVez)
{
    criterio(QStringLiteral("ASUNTO"), QStringLiteral("Oferta increíble"));
    const QString u = cuenta({mensaje(QStringLiteral("Ana <ana@a.es>"), QStringLiteral("hola"), QStringLiteral("1@a")),
        mensaje(QStringLiteral("spam@s.es"), QStringLiteral("Oferta increíble"), QStringLiteral("2@a")),
        mensaje(QStringLiteral("b@b.es"), QStringLiteral(""), QStringLiteral("3@a"))});

    configuracion.visualizarAviso = true;
    // A check with no one to tell (the command line) does not count as telling.
    ventana.anuncia = false;
    ASSERT_TRUE(ciclo.actComprobarEMailExecute());
    EXPECT_TRUE(ventana.anuncios.isEmpty());
    ventana.anuncia = true;
    // Cleared so that only the next check's notices are compared.
    ventana.avisos.clear();

    ASSERT_TRUE(ciclo.actComprobarEMailExecute());
    // One announcement with two messages: the spam is left out.
    ASSERT_EQ(ventana.anuncios.size(), 1);
    // The notice window counts and names what arrived, spam left out.
    EXPECT_EQ(ventana.avisos, QList<int>{2});
    EXPECT_EQ(ventana.remitentes(), (QStringList{QStringLiteral("Ana <ana@a.es>"), QStringLiteral("b@b.es")}));
    QStringList anunciados;
    for (const MensajeNuevo& m : ventana.anuncios[0])
        anunciados << m.remitente + QLatin1Char('|') + m.asunto;
    EXPECT_EQ(anunciados, (QStringList{QStringLiteral("Ana <ana@a.es>|hola"), QStringLiteral("b@b.es|")})) << "spam is not announced";
    EXPECT_EQ(tituloAvisoNuevos(2), QStringLiteral("2 E-Mail nuevos"));
    // Text lines are "sender: subject", with the colon dropped when the subject is empty.
    EXPECT_EQ(textoAvisoNuevos(ventana.anuncios[0]), QStringLiteral("Ana <ana@a.es>: hola\nb@b.es"));

    // The same messages again, by a program started anew: nothing to announce.
    {
        // A new session and cycle hold no memory of the first. Only the database can tell what was
        // already announced.
        SesionCorreo otraSesion;
        otraSesion.IdPOP31.anadirCertificadosCA(dovecot().certificados());
        CicloComprobacion otroCiclo{ventana, otraSesion};
        ASSERT_TRUE(otroCiclo.actComprobarEMailExecute());
    }
    EXPECT_EQ(ventana.anuncios.size(), 1);
    EXPECT_EQ(ventana.avisos, QList<int>{2}) << "no notice again for mail already told of";

    // One arrives: only it is announced.
    QFile llegada(dovecot().carpetaBuzon(u) + QStringLiteral("/new/1800000000.M9P1.velmoran"));
    ASSERT_TRUE(llegada.open(QIODevice::WriteOnly));
    llegada.write(mensaje(QStringLiteral("c@c.es"), QStringLiteral("otra"), QStringLiteral("4@a")));
    llegada.close();
    ASSERT_TRUE(ciclo.actComprobarEMailExecute());
    ASSERT_EQ(ventana.anuncios.size(), 2);
    ASSERT_EQ(ventana.anuncios[1].size(), 1);
    EXPECT_EQ(ventana.anuncios[1][0].remitente, QStringLiteral("c@c.es"));
    EXPECT_EQ(ventana.avisos, (QList<int>{2, 1}));
    EXPECT_EQ(ventana.remitentes(), QStringList{QStringLiteral("c@c.es")});
    // cuentas grows with each check of the one account: four checks give four results.
    EXPECT_EQ(ventana.cuentas.size(), 4);
}

// Seven senders: five lines, then one line that counts the other two.
TEST(AvisoNuevos, TextoConCincoRemitentesComoMucho)
{
    QList<MensajeNuevo> nuevos;
    for (int i = 1; i <= 7; ++i)
        nuevos << MensajeNuevo{QStringLiteral("r%1@x.es").arg(i), QStringLiteral("asunto %1").arg(i)};
    const QStringList lineas = textoAvisoNuevos(nuevos).split(QLatin1Char('\n'));
    ASSERT_EQ(lineas.size(), 6);
    EXPECT_EQ(lineas[4], QStringLiteral("r5@x.es: asunto 5"));
    EXPECT_EQ(lineas[5], QStringLiteral("y 2 más"));
    // One message takes the singular title.
    EXPECT_EQ(tituloAvisoNuevos(1), QStringLiteral("1 E-Mail nuevo"));
}

// A message whose recording fails half-way leaves nothing of it behind; the failure
// itself is logged.
TEST_P(Ciclo, MensajeGuardadoEnteroONada)
{
    criterio(QStringLiteral("ASUNTO"), QStringLiteral("Oferta increíble"));
    cuenta({mensaje(QStringLiteral("a@a.es"), QStringLiteral("hola"), QStringLiteral("1@a")),
        mensaje(QStringLiteral("s@s.es"), QStringLiteral("Oferta increíble"), QStringLiteral("2@a"))});
    configuracion.logErroresNoImportante = true;
    // The catch is recorded, then marking the criterion as used fails.
    datos->ejecutar(GetParam() == MotorBD::SQLite
            ? QStringLiteral("CREATE TRIGGER falla BEFORE UPDATE ON criteriosspam BEGIN SELECT RAISE(ABORT, 'bloqueado'); END")
            : QStringLiteral("CREATE TRIGGER falla BEFORE UPDATE ON criteriosspam FOR EACH ROW "
                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'bloqueado'"));

    ciclo.actComprobarEMailExecute();

    // Only message 1 remains, with nothing of message 2 in aplicacionregla or historico.
    EXPECT_EQ(recibidos(QStringLiteral("ID")), QStringList{QStringLiteral("<1@a>")});
    EXPECT_EQ(valor(QStringLiteral("select count(*) from aplicacionregla")).toInt(), 0);
    EXPECT_EQ(valor(QStringLiteral("select count(*) from historico where ID = '<2@a>'")).toInt(), 0);
    const QStringList log = registro();
    // Some log line starts with the read-error prefix and names the trigger's text.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& t) {
        return t.startsWith(QStringLiteral("Error al leer email: ")) && t.contains(QStringLiteral("bloqueado"));
    })) << log.join(QLatin1Char('\n')).toStdString();
}

// "Cancelar" reaches a check that waits on a server that does not answer, and ends it
// at once rather than after the server's time limit.
TEST_P(Ciclo, CancelarDuranteLaEsperaDeUnServidorMudo)
{
    // What the status bar says while the server keeps silent (%1: the server).
    const struct {
        const char* caso;
        QByteArrayList guion;
        // The status text at which the cancel is pressed.
        QString estado;
    } casos[] = {
        {"sin saludo", {"SILENCIO"}, QStringLiteral("Conectando a %1")},
        {"a media cabecera", {"S: +OK listo", "C: CAPA", "S: -ERR no", "C: USER ana", "S: +OK", "C: PASS clave-Guion",
                                 "S: +OK dentro", "C: STAT", "S: +OK 1 100", "C: TOP 1 0", "S: +OK", "S: From: a@a.es", "SILENCIO"},
            QStringLiteral("Obteniendo datos de %1[ana]   1 de 1  Spam (0) Eliminados (0)")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        datos->ejecutar(QStringLiteral("delete from cuentas"));
        ServidorPOP3Guion mudo({c.guion}, ServidorPOP3Guion::Acceso::Fabrica);
        sesion.IdPOP31.establecerFabricaSocket(mudo.fabrica());
        datos->tCuentas.insertar({{QStringLiteral("EMAIL"), QStringLiteral("ana@local")}, {QStringLiteral("POP3"), mudo.servidor()},
            {QStringLiteral("USUARIO"), QStringLiteral("ana")}, {QStringLiteral("CONTRASENA"), QStringLiteral("clave-Guion")},
            {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
        // A 30 s wait: a test that ends quickly proves that the cancel cut the wait short.
        sesion.IdPOP31.establecerTiempoEspera(30000);
        ventana.estados.clear();
        const QString esperando = c.estado.arg(mudo.servidor());
        bool cancelado = false;
        int turnosTrasCancelar = 0;
        // Called while the check waits on the server. It cancels once the status shows the silent
        // wait, then counts any later calls.
        ventana.alEsperarServidor = [&] {
            if (cancelado)
                ++turnosTrasCancelar;
            // The silent server's wait, not a quick one before it that took its time.
            else if (ventana.paneles[0] == esperando)
                ventana.cancelar = cancelado = true;
        };

        // A cancelled check still returns true.
        ASSERT_TRUE(ciclo.actComprobarEMailExecute());

        ASSERT_TRUE(cancelado) << "the window's messages ran during the wait";
        // A missed cancel would have gone on letting the messages run for the 30 s.
        EXPECT_EQ(turnosTrasCancelar, 0);
        EXPECT_TRUE(ventana.infoEMail.endsWith(QStringLiteral("(COMPROBACIÓN CANCELADA POR EL USUARIO)")))
            << ventana.infoEMail.toStdString();
        EXPECT_FALSE(ventana.cancelar) << "the request is used up";
        EXPECT_FALSE(ventana.cancelarHabilitado);
        EXPECT_FALSE(ciclo.enCurso());
        // No row for a message that was only half read.
        EXPECT_EQ(valor(QStringLiteral("select count(*) from recibidos")).toInt(), 0) << "nothing half-read is recorded";
        ventana.alEsperarServidor = nullptr;
    }
}

TEST(CicloSinBaseDeDatos, TerminaSinTocarNada)
{
    CarpetaPrueba carpeta;
    // md is null: there is no database. The check still returns true and leaves cancel disabled.
    md = nullptr;
    VentanaPrueba ventana;
    SesionCorreo sesion;
    CicloComprobacion ciclo(ventana, sesion);
    EXPECT_TRUE(ciclo.actComprobarEMailExecute());
    EXPECT_FALSE(ventana.cancelarHabilitado);
    EXPECT_FALSE(ciclo.enCurso());
}

} // namespace

namespace {

// A database the check cannot use is named in a box for a check the user asked for,
// and in the status bar and info line only for a timer check.
TEST(CicloSinBaseDeDatos, DiceQueBaseNoSePuedeUsar)
{
    CarpetaPrueba carpeta;
    const PuertoCerrado cerrado;
    const quint16 puertoCerrado = cerrado.puerto();
    const struct {
        const char* caso;
        // Each case leaves a Tmd that failed to open in its own way. "sin conexión" opens nothing
        // at all.
        std::function<void(Tmd&)> abrir;
    } casos[] = {
        {"sin conexión", [](Tmd&) {}},
        {"fichero de bytes al azar",
            [&](Tmd& d) {
                QFile f(carpeta.ruta(QStringLiteral("roto.db")));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                // 8192 copies of one byte are not a database file, so abrirSQLite throws
                // ErrorBaseDatos.
                f.write(QByteArray(8192, '\x5a'));
                f.close();
                EXPECT_THROW(d.abrirSQLite(f.fileName()), ErrorBaseDatos);
            }},
        {"servidor MariaDB caído",
            [&](Tmd& d) {
                // A server connection to a port where nothing listens must throw.
                EXPECT_THROW(d.abrirServidor(QStringLiteral("QMYSQL"), MotorBD::MySQL, QStringLiteral("127.0.0.1"), puertoCerrado,
                                 QStringLiteral("velmoran"), QStringLiteral("u"), QStringLiteral("p")),
                    ErrorBaseDatos);
            }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        Tmd datos;
        md = &datos;
        c.abrir(datos);
        // DialogosGuion records each box shown, prefixed with its kind, e.g. "error: ".
        DialogosGuion dialogos;
        VentanaPrueba ventana;
        // The database name that the message must quote.
        ventana.paneles[1] = QStringLiteral("sqlite@/x/velmoran.db@");
        SesionCorreo sesion;
        CicloComprobacion ciclo(ventana, sesion);

        EXPECT_TRUE(ciclo.actComprobarEMailExecute());
        ASSERT_EQ(dialogos.registro.size(), 1);
        EXPECT_TRUE(dialogos.registro.first().startsWith(
            QStringLiteral("error: No se puede usar la base de datos sqlite@/x/velmoran.db@: ")))
            << dialogos.registro.first().toStdString();
        // mid(7) drops the 7 characters of "error: ", so the status bar shows the box's text.
        EXPECT_EQ(ventana.paneles[0], dialogos.registro.first().mid(7));
        EXPECT_EQ(ventana.infoEMail, ventana.paneles[0]);
        EXPECT_FALSE(ventana.cancelarHabilitado);

        // The timer's check says it where the user looks, without a box.
        EXPECT_TRUE(ciclo.actComprobarEMailExecute(false));
        EXPECT_EQ(dialogos.registro.size(), 1);
        EXPECT_TRUE(ventana.paneles[0].startsWith(QStringLiteral("No se puede usar la base de datos")));
        // md is reset before datos is destroyed, so it never points at a destroyed Tmd.
        md = nullptr;
    }
}

} // namespace
