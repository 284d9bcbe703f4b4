// The grid's classification actions without the window: Es Spam over a selection, Confiar, and
// Eliminar against a real Dovecot (and a scripted server for a session the server drops).
#include "classify/AccionesRejilla.h"

#include "check/CicloComprobacion.h"
#include "check/Papelera.h"
#include "check/SesionCorreo.h"
#include "core/Errores.h"
#include "spam/AyudaSpam.h"
#include "spam/Puntuacion.h"
#include "support/DialogosGuion.h"
#include "support/ServidorDovecot.h"
#include "support/ServidorPOP3Guion.h"
#include "support/VentanaPrueba.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace {

const QString clave = QStringLiteral("clave-Clasificar-1");

QByteArray mensaje(const QString& desde, const QString& asunto, const QString& id)
{
    return QStringLiteral("Received: from mx (mx [192.0.2.7]) by local\r\n"
                          "%3"
                          "Date: Mon, 21 Jun 2010 12:00:00 +0000\r\n"
                          "From: %1\r\n"
                          "Subject: %2\r\n"
                          "\r\n"
                          "cuerpo\r\n")
        .arg(desde, asunto, id.isEmpty() ? QString() : QStringLiteral("Message-Id: <%1>\r\n").arg(id))
        .toUtf8();
}

// The exact lines the scripted dialogs record for the delete confirmation and its three outcomes;
// the tests compare guion.registro against these, so any change to the wording in the actions must
// be repeated here.
const QString preguntaEliminar = QStringLiteral("pregunta: ¿Está seguro que desea eliminar el E-Mail actual?");
const QString noEliminado = QStringLiteral("error: El mensaje no se ha podido eliminar.");
const QString eliminado = QStringLiteral("informacion: El mensaje ha sido eliminado correctamente.");
const QString yaEliminado = QStringLiteral("informacion: El mensaje seleccionado ya ha sido eliminado.");

} // namespace

// Fixture for the actions run without a window: guion answers each yes/no question from its
// respuestas queue and records every box shown in registro, so a test both scripts the user and
// checks what was said.
class AccionesRejilla : public PruebaSpam {
protected:
    void TearDown() override
    {
        PruebaSpam::TearDown();
    }
    // The rows of recibidos as the grid holds them, in key order.
    QList<QVariantMap> recibidos() const
    {
        QList<QVariantMap> r;
        // Field names are upper-cased into the map, so the keys match the names the actions read
        // ("DESDE", "NUMERO", "ELIMINADO") whatever case the driver returns.
        QSqlQuery q = datos->consultar(QStringLiteral("select * from recibidos order by IDAUTO"));
        while (q.next()) {
            QVariantMap fila;
            for (int i = 0; i < q.record().count(); ++i)
                fila.insert(q.record().fieldName(i).toUpper(), q.value(i));
            r << fila;
        }
        return r;
    }
    DialogosGuion guion;
};
VELMORAN_EN_AMBOS_MOTORES(AccionesRejilla);

TEST_P(AccionesRejilla, EsSpamSobreTresFilasEnOrden)
{
    QList<QVariantMap> seleccion;
    for (const char* desde : {"c@tres.test", "a@uno.test", "b@dos.test"})
        seleccion << QVariantMap{{QStringLiteral("DESDE"), QString::fromUtf8(desde)}, {QStringLiteral("ELIMINADO"), QStringLiteral("N")}};
    QStringList abiertas;
    // The callback records each row's sender and the mode it was given, then hands the row to the
    // real abrirCalificacionEmail, so the test sees the call order without changing the result.
    const auto resultado = clasificarSeleccion(seleccion, ModoCalificacion::Automatico, [&](const QVariantMap& fila, ModoCalificacion modo) {
        EXPECT_EQ(modo, ModoCalificacion::Automatico);
        abiertas << fila.value(QStringLiteral("DESDE")).toString();
        return abrirCalificacionEmail(fila, modo);
    });
    // The callback must see the rows in selection order (c, a, b), not sorted by address.
    EXPECT_EQ(abiertas, (QStringList{QStringLiteral("c@tres.test"), QStringLiteral("a@uno.test"), QStringLiteral("b@dos.test")}));
    // One criterion per row, stored in the same order, so criteriosspam IDs follow the selection;
    // with the Automatico mode no box is shown, hence the empty registro.
    EXPECT_EQ(columna(QStringLiteral("select DATO from criteriosspam order by ID")), abiertas);
    EXPECT_TRUE(guion.registro.isEmpty());
    // What the status bar says afterwards: the three messages and the criteria they added.
    ASSERT_TRUE(resultado.has_value());
    EXPECT_EQ(resultado->mensajes, 3);
    EXPECT_EQ(resultado->criteriosAnadidos, 3);
    EXPECT_TRUE(textoResultado(*resultado).startsWith(QStringLiteral("3 E-Mail clasificados: 3 criterios de spam añadidos")))
        << textoResultado(*resultado).toStdString();

    // The same rows again: nothing new, and the line says so.
    const auto otraVez = clasificarSeleccion(seleccion, ModoCalificacion::Automatico, [](const QVariantMap& fila, ModoCalificacion modo) { return abrirCalificacionEmail(fila, modo); });
    ASSERT_TRUE(otraVez.has_value());
    EXPECT_EQ(otraVez->criteriosAnadidos, 0);
    EXPECT_EQ(textoResultado(*otraVez), QStringLiteral("3 E-Mail clasificados: ningún criterio de spam nuevo (ya existían)"));

    // Nothing selected: a warning, and nothing opened.
    EXPECT_FALSE(clasificarSeleccion({}, ModoCalificacion::Interactivo, [](const QVariantMap&, ModoCalificacion) {
        ADD_FAILURE();
        return ResultadoCalificacion{};
    }).has_value());
    EXPECT_EQ(guion.registro, QStringList{QStringLiteral("aviso: No hay email seleccionados para calificar como Spam.")});
}

TEST_P(AccionesRejilla, ConfiarUnaDireccionNueva)
{
    // With confianzaQuitarAsunto off, the subject criterion is left alone: of the five criteria,
    // those for the sender, the IP and "La Jefa" are removed (3), leaving "Reunión" and the
    // unrelated "Otra".
    configuracion.confianzaQuitarAsunto = false;
    criterio(QStringLiteral("DESDE"), QStringLiteral("jefa@empresa.test"));
    criterio(QStringLiteral("ASUNTO"), QStringLiteral("Reunión"));
    criterio(QStringLiteral("IP"), QStringLiteral("192.0.2.7"));
    criterio(QStringLiteral("DESDE NOMBRE"), QStringLiteral("La Jefa"));
    criterio(QStringLiteral("DESDE NOMBRE"), QStringLiteral("Otra"));
    const QVariantMap fila{{QStringLiteral("DESDE"), QStringLiteral("jefa@empresa.test")},
        {QStringLiteral("DESDENOMBRE"), QStringLiteral("La Jefa")}, {QStringLiteral("ASUNTO"), QStringLiteral("Reunión")},
        {QStringLiteral("IP"), QStringLiteral("192.0.2.7")}};

    // Answering No writes nothing, gives an empty status text and keeps all five criteria.
    guion.respuestas = {false};
    EXPECT_EQ(textoResultado(confiarEmail(fila)), QString()) << "No: nothing to say";
    EXPECT_EQ(valor(QStringLiteral("select count(*) from criteriosspam")).toInt(), 5);

    guion.respuestas = {true};
    const ResultadoConfianza r = confiarEmail(fila);
    EXPECT_EQ(r.estado, ResultadoConfianza::Agregada);
    EXPECT_EQ(r.criteriosQuitados, 3);
    EXPECT_TRUE(textoResultado(r).startsWith(
        QStringLiteral("La cuenta: [jefa@empresa.test] se ha agregado a las direcciones de confianza; 3 criterios de spam quitados")))
        << textoResultado(r).toStdString();
    const QString pregunta = QStringLiteral("pregunta: Desea agregar la cuenta: [jefa@empresa.test] a las direcciones de confianza "
                                            "(los emails que llegen a esta cuenta no serán comprobados)?");
    // Each of the two calls asks the question once, the No and then the Yes.
    EXPECT_EQ(guion.registro, (QStringList{pregunta, pregunta}));
    EXPECT_EQ(columna(QStringLiteral("select DATO from criteriosspam order by ID")),
        (QStringList{QStringLiteral("Reunión"), QStringLiteral("Otra")}));
    EXPECT_EQ(filasUnidas(QStringLiteral("select EMAIL, NOMBRE, IP, ACTIVO from confianza")),
        QStringList{QStringLiteral("jefa@empresa.test|La Jefa|192.0.2.7|S")});
    // A new trusted address gets today as FECHAALTA and no FECHACAMBIOIP.
    EXPECT_EQ(valor(QStringLiteral("select FECHAALTA from confianza")).toDateTime().date(), QDate::currentDate());
    EXPECT_TRUE(valor(QStringLiteral("select FECHACAMBIOIP from confianza")).isNull());
    EXPECT_EQ(sucesos().last(), QStringLiteral("Información: La cuenta: [jefa@empresa.test] se ha agregado correctamente a las "
                                               "direcciones de confianza"));

    // No row: a warning and nothing else.
    guion.registro.clear();
    // An empty row only warns; no question is asked.
    confiarEmail({});
    EXPECT_EQ(guion.registro, QStringList{QStringLiteral("aviso: No hay email seleccionado para agregar a Confianza.")});
}

TEST_P(AccionesRejilla, ConfiarUnaDireccionYaDeConfianza)
{
    const QDateTime alta(QDate(2020, 5, 4), QTime(10, 0));
    // An inactive entry with an old name and IP, added on a fixed date, to show which columns
    // Confiar overwrites and which it keeps.
    datos->tConfianza.insertar({{QStringLiteral("EMAIL"), QStringLiteral("jefa@empresa.test")}, {QStringLiteral("NOMBRE"), QStringLiteral("Vieja")},
        {QStringLiteral("IP"), QStringLiteral("10.0.0.1")}, {QStringLiteral("ACTIVO"), QStringLiteral("N")},
        {QStringLiteral("FECHAALTA"), alta}});
    guion.respuestas = {true};
    // The answer Yes on a known address updates name and IP and sets ACTIVO back to S, reporting
    // Actualizada.
    EXPECT_EQ(confiarEmail({{QStringLiteral("DESDE"), QStringLiteral("jefa@empresa.test")}, {QStringLiteral("DESDENOMBRE"), QStringLiteral("La Jefa")},
        {QStringLiteral("IP"), QStringLiteral("192.0.2.7")}}).estado, ResultadoConfianza::Actualizada);
    EXPECT_EQ(filasUnidas(QStringLiteral("select EMAIL, NOMBRE, IP, ACTIVO from confianza")),
        QStringList{QStringLiteral("jefa@empresa.test|La Jefa|192.0.2.7|S")});
    // The original sign-up date survives the update.
    EXPECT_EQ(valor(QStringLiteral("select FECHAALTA from confianza")).toDateTime(), alta);

    // Stored with other capitals: found by the count, not by the exact search, so nothing is written.
    guion.respuestas = {true};
    const ResultadoConfianza r = confiarEmail({{QStringLiteral("DESDE"), QStringLiteral("JEFA@empresa.test")},
        {QStringLiteral("DESDENOMBRE"), QStringLiteral("Otra")}, {QStringLiteral("IP"), QStringLiteral("1.1.1.1")}});
    // Said on the status bar, so the user knows why nothing changed.
    EXPECT_EQ(textoResultado(r),
        QStringLiteral("La cuenta: [JEFA@empresa.test] ya es de confianza escrita con otras mayúsculas; no se ha cambiado"));
    EXPECT_EQ(filasUnidas(QStringLiteral("select EMAIL, NOMBRE, IP, ACTIVO from confianza")),
        QStringList{QStringLiteral("jefa@empresa.test|La Jefa|192.0.2.7|S")});
}

TEST_P(AccionesRejilla, EliminarSinFilaYaEliminadaOSinServidor)
{
    // No row and a row already marked S both end before any question; only the warning is
    // recorded.
    EXPECT_FALSE(eliminarEMail({}));
    EXPECT_FALSE(eliminarEMail({{QStringLiteral("ELIMINADO"), QStringLiteral("S")}, {QStringLiteral("NUMERO"), 1}}));
    EXPECT_EQ(guion.registro, (QStringList{QStringLiteral("aviso: No hay email para eliminar."), yaEliminado}));
    // On No nothing is tried; an account that cannot be reached is named in the box.
    guion.registro.clear();
    // A row whose POP3 points at a local port where the connection fails, so the Yes path reaches
    // the connection and reports it.
    const QVariantMap fila{{QStringLiteral("ELIMINADO"), QStringLiteral("N")}, {QStringLiteral("NUMERO"), 1},
        {QStringLiteral("ID"), QStringLiteral("<a@b>")}, {QStringLiteral("POP3"), QStringLiteral("127.0.0.1:1")},
        {QStringLiteral("USUARIO"), QStringLiteral("ana")}};
    // First call answers No and stops after the question; second answers Yes and fails to connect,
    // giving two questions and one error naming user and server.
    guion.respuestas = {false, true};
    EXPECT_FALSE(eliminarEMail(fila));
    EXPECT_FALSE(eliminarEMail(fila));
    ASSERT_EQ(guion.registro.size(), 3);
    EXPECT_EQ(guion.registro.mid(0, 2), (QStringList{preguntaEliminar, preguntaEliminar}));
    EXPECT_TRUE(guion.registro[2].startsWith(noEliminado + QStringLiteral("\nNo se puede conectar con la cuenta ana en 127.0.0.1:1")))
        << guion.registro[2].toStdString();
}

// "Eliminar" against the real Dovecot, any time after a check: a session of its own.
class EliminarDovecot : public AccionesRejilla {
protected:
    // Each test gets a fresh SesionCorreo trusting the test server's CA certificates, and the
    // configuration points at the same certificate file for the connections the actions open
    // themselves; historicoGuardarNoSpam makes the check write good mail to historico, which the
    // delete test reads back.
    void SetUp() override
    {
        AccionesRejilla::SetUp();
        sesion = std::make_unique<SesionCorreo>();
        sesion->IdPOP31.anadirCertificadosCA(dovecot().certificados());
        configuracion.certificadosConfianza = dovecot().ficheroCertificados();
        configuracion.historicoGuardarNoSpam = true;
    }
    static ServidorDovecot& dovecot() { return ServidorDovecot::instancia(); }
    // Creates a mailbox on the shared server holding the given messages and registers an active
    // account for it with the common password; returns the user name, whose address is user@local.
    QString cuenta(const QList<QByteArray>& mensajes)
    {
        const QString usuario = dovecot().crearBuzon(clave, mensajes);
        datos->tCuentas.insertar({{QStringLiteral("EMAIL"), usuario + QStringLiteral("@local")},
            {QStringLiteral("POP3"), dovecot().servidor()}, {QStringLiteral("USUARIO"), usuario},
            {QStringLiteral("CONTRASENA"), clave}, {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
        return usuario;
    }
    // Runs a full check through the window's cycle; it must succeed and leave the session
    // disconnected, so any later delete has to open a connection of its own.
    void comprobar()
    {
        CicloComprobacion ciclo(ventana, *sesion);
        ASSERT_TRUE(ciclo.actComprobarEMailExecute());
        ASSERT_FALSE(sesion->IdPOP31.conectado());
    }
    // Finds the recibidos row for a user and message number as stored by the check; a missing row
    // fails the test and yields an empty map.
    QVariantMap fila(const QString& usuario, qint64 numero) const
    {
        for (const QVariantMap& f : recibidos())
            if (f.value(QStringLiteral("USUARIO")).toString() == usuario && f.value(QStringLiteral("NUMERO")).toLongLong() == numero)
                return f;
        ADD_FAILURE() << "no row";
        return {};
    }
    // The subjects left in a mailbox on disk, sorted.
    QStringList asuntos(const QString& usuario) const
    {
        QStringList r;
        const QString buzon = dovecot().carpetaBuzon(usuario);
        for (const char* sub : {"/new", "/cur"})
            for (const QFileInfo& f : QDir(buzon + QLatin1String(sub)).entryInfoList(QDir::Files)) {
                QFile fichero(f.filePath());
                if (!fichero.open(QIODevice::ReadOnly))
                    continue;
                for (const QByteArray& l : fichero.readAll().split('\n'))
                    if (l.startsWith("Subject: "))
                        r << QString::fromUtf8(l.mid(9).trimmed());
            }
        r.sort();
        return r;
    }

    VentanaPrueba ventana;
    std::unique_ptr<SesionCorreo> sesion;
};
VELMORAN_EN_AMBOS_MOTORES(EliminarDovecot);

TEST_P(EliminarDovecot, CualquierFilaDeCualquierCuentaYDefinitivoAlMomento)
{
    // The first account holds three messages, the second without a Message-Id; the second account
    // holds one.
    const QString u1 = cuenta({mensaje(QStringLiteral("a@a.es"), QStringLiteral("uno"), QStringLiteral("1@x")),
        mensaje(QStringLiteral("b@b.es"), QStringLiteral("dos"), {}),
        mensaje(QStringLiteral("c@c.es"), QStringLiteral("tres"), QStringLiteral("3@x"))});
    const QString u2 = cuenta({mensaje(QStringLiteral("d@d.es"), QStringLiteral("cuatro"), QStringLiteral("4@x"))});
    comprobar();

    // A row of the first account, read before the second: the message without Message-Id.
    guion.respuestas = {true};
    // Deletes the message without a Message-Id from the first account, after the check read both
    // accounts.
    EXPECT_TRUE(eliminarEMail(fila(u1, 2)));
    EXPECT_EQ(guion.registro, (QStringList{preguntaEliminar, eliminado}));
    // Rows in IDAUTO order are the first account's three and then the second's one, so only the
    // second row turns S.
    EXPECT_EQ(columna(QStringLiteral("select ELIMINADO from recibidos order by IDAUTO")),
        (QStringList{QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("N")}));
    EXPECT_EQ(valor(QStringLiteral("select FECHAELIMINACION from recibidos where NUMERO = 2")).toDateTime().date(),
        QDate::currentDate());
    // The historico copy of the same message is marked as deleted too.
    EXPECT_EQ(columna(QStringLiteral("select ELIMINADO from historico where ASUNTO = 'dos'")), QStringList{QStringLiteral("S")});
    // Gone at once, and only that one; no session is left open.
    EXPECT_EQ(asuntos(u1), (QStringList{QStringLiteral("tres"), QStringLiteral("uno")}));
    EXPECT_EQ(dovecot().mensajesEnBuzon(u2), 1);
    EXPECT_FALSE(sesion->IdPOP31.conectado());

    // Read again, the row says it is gone.
    guion.registro.clear();
    // The row read again from the table is S, so only the "already deleted" notice appears and no
    // question is asked.
    EXPECT_FALSE(eliminarEMail(fila(u1, 2)));
    EXPECT_EQ(guion.registro, QStringList{yaEliminado});

    // The numbers moved (message 2 went): message 3 is found where it is now.
    guion.registro.clear();
    guion.respuestas = {true};
    // With message 2 gone, the server now numbers the old message 3 as 2; the stored NUMERO 3
    // still works because the message is found where it now is.
    EXPECT_TRUE(eliminarEMail(fila(u1, 3)));
    EXPECT_EQ(asuntos(u1), QStringList{QStringLiteral("uno")});
}

// "No es Spam" on a message a criterion caught, and the check after it.
class CorregirDovecot : public EliminarDovecot {};
VELMORAN_EN_AMBOS_MOTORES(CorregirDovecot);

TEST_P(CorregirDovecot, NoEsSpamSobreLaCapturaDeUnCriterioYLaComprobacionSiguiente)
{
    // Each case scripts the two possible questions: deactivate the criterion that caught the
    // message, then trust its sender.
    const struct {
        const char* dominio;
        std::deque<bool> respuestas; // deactivate?, then trust the sender?
        const char* spamDespues;
        const char* texto;
        const char* activo;
    } casos[] = {
        {"uno.test", {true}, "N", "1 E-Mail aprendido como correcto, 1 criterio de spam desactivado", "N"},
        {"dos.test", {false, true}, "N", "1 E-Mail aprendido como correcto, [p@dos.test] agregado a las direcciones de confianza", "S"},
        {"tres.test", {false, false}, "S",
            "1 E-Mail aprendido como correcto, el criterio DESDE \"tres.test\" NO EXACTA sigue activo y lo volverá a marcar como Spam",
            "S"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.dominio);
        const QString dominio = QString::fromUtf8(c.dominio);
        // Only this case's criterion may exist, so criteria from earlier iterations are removed
        // first.
        datos->ejecutar(QStringLiteral("delete from criteriosspam"));
        const qint64 id = criterio(QStringLiteral("DESDE"), dominio, QStringLiteral("NO EXACTA"));
        // A subject of its own: a trusted sender's subjects become trusted subjects.
        const QString u = cuenta({mensaje(QStringLiteral("p@") + dominio, QStringLiteral("Factura ") + dominio, QStringLiteral("f@") + dominio)});
        comprobar();
        // The check must have caught the message with that criterion before the correction is
        // tried.
        ASSERT_EQ(fila(u, 1).value(QStringLiteral("SPAM")).toString(), QStringLiteral("S"));

        guion.registro.clear();
        guion.respuestas = c.respuestas;
        const auto r = noEsSpamSeleccion({fila(u, 1)});
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(textoResultado(*r), QString::fromUtf8(c.texto));
        ASSERT_FALSE(guion.registro.isEmpty());
        // The first question must name the criterion, its value and its match type.
        EXPECT_TRUE(guion.registro.first().contains(QStringLiteral("DESDE \"%1\" NO EXACTA").arg(dominio)))
            << guion.registro.first().toStdString();
        // An empty queue shows exactly as many questions were asked as answers were scripted.
        EXPECT_TRUE(guion.respuestas.empty());
        EXPECT_EQ(valor(QStringLiteral("select ACTIVO from criteriosspam where ID = %1").arg(id)).toString(),
            QString::fromUtf8(c.activo));

        // The next check keeps the correction; a criterion the user kept catches it again.
        comprobar();
        EXPECT_EQ(fila(u, 1).value(QStringLiteral("SPAM")).toString(), QString::fromUtf8(c.spamDespues))
            << fila(u, 1).value(QStringLiteral("TIPOREGLA")).toString().toStdString();
        // Removing the accounts keeps the next iteration's check to its own mailbox.
        datos->ejecutar(QStringLiteral("delete from cuentas"));
    }
}

TEST_P(EliminarDovecot, MensajeQueYaNoEstaOQueHaCambiado)
{
    const QString u = cuenta({mensaje(QStringLiteral("a@a.es"), QStringLiteral("uno"), QStringLiteral("1@x")),
        mensaje(QStringLiteral("b@b.es"), QStringLiteral("dos"), QStringLiteral("2@x"))});
    comprobar();

    // Taken by another program since the check.
    const QString buzon = dovecot().carpetaBuzon(u);
    // Removes from disk the file holding "uno", as another mail program would, while the row from
    // the check remains.
    for (const char* sub : {"/new", "/cur"})
        for (const QFileInfo& f : QDir(buzon + QLatin1String(sub)).entryInfoList(QDir::Files))
            if (asuntos(u).contains(QStringLiteral("uno"))) {
                QFile fichero(f.filePath());
                ASSERT_TRUE(fichero.open(QIODevice::ReadOnly));
                if (fichero.readAll().contains("Subject: uno"))
                    QFile::remove(f.filePath());
            }
    ASSERT_EQ(asuntos(u), QStringList{QStringLiteral("dos")});
    guion.respuestas = {true};
    // Row 1 no longer matches anything on the server, so the delete fails with that reason.
    EXPECT_FALSE(eliminarEMail(fila(u, 1)));
    EXPECT_EQ(guion.registro,
        (QStringList{preguntaEliminar, noEliminado + QStringLiteral("\nEl mensaje ya no está en el servidor.")}));

    // The message under the row's identity is not the one judged: nothing is deleted.
    datos->ejecutar(QStringLiteral("update identidadrecibidos set HUELLA = 'otra'"));
    guion.registro.clear();
    guion.respuestas = {true};
    EXPECT_FALSE(eliminarEMail(fila(u, 2)));
    ASSERT_EQ(guion.registro.size(), 2);
    EXPECT_TRUE(guion.registro[1].startsWith(noEliminado + QStringLiteral("\nEl mensaje del servidor no es el que se comprobó")))
        << guion.registro[1].toStdString();
    EXPECT_EQ(asuntos(u), QStringList{QStringLiteral("dos")});
    EXPECT_EQ(columna(QStringLiteral("select ELIMINADO from recibidos")).count(QStringLiteral("S")), 0);
}

TEST_P(EliminarDovecot, GuardaUnaCopiaAntesYSinCopiaNoElimina)
{
    const QByteArray m1 = mensaje(QStringLiteral("a@a.es"), QStringLiteral("uno"), QStringLiteral("1@x"));
    const QString u = cuenta({m1, mensaje(QStringLiteral("b@b.es"), QStringLiteral("dos"), QStringLiteral("2@x"))});
    comprobar();
    guion.respuestas = {true};
    // A successful delete first leaves exactly one copy in Papelera holding the original bytes and
    // where they came from.
    EXPECT_TRUE(eliminarEMail(fila(u, 1)));
    const QList<CopiaPapelera> copias = Papelera::leer();
    ASSERT_EQ(copias.size(), 1);
    EXPECT_EQ(Papelera::mensajeOriginal(copias[0].ruta), m1);
    EXPECT_EQ(copias[0].origen.id, QStringLiteral("<1@x>"));
    EXPECT_EQ(copias[0].origen.cuenta, u + QStringLiteral("@local"));
    EXPECT_EQ(copias[0].origen.usuario, u);
    EXPECT_FALSE(copias[0].origen.uidl.isEmpty());
    // The stored fingerprint is 64 characters long.
    EXPECT_EQ(copias[0].origen.huella.size(), 64);

    // A Papelera that cannot take the copy (a file where its folder should be): nothing is deleted.
    const QString tmp = Papelera::carpeta() + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir(tmp).removeRecursively());
    QFile estorbo(tmp);
    ASSERT_TRUE(estorbo.open(QIODevice::WriteOnly));
    estorbo.close();
    guion.registro.clear();
    guion.respuestas = {true};
    // Without its copy the delete stops: the row stays N and "dos" remains in the mailbox.
    EXPECT_FALSE(eliminarEMail(fila(u, 2)));
    ASSERT_EQ(guion.registro.size(), 2);
    EXPECT_TRUE(guion.registro[1].startsWith(noEliminado + QStringLiteral("\nNo se ha podido guardar su copia en la Papelera: ")))
        << guion.registro[1].toStdString();
    EXPECT_EQ(columna(QStringLiteral("select ELIMINADO from recibidos order by IDAUTO")),
        (QStringList{QStringLiteral("S"), QStringLiteral("N")}));
    EXPECT_EQ(asuntos(u), QStringList{QStringLiteral("dos")});
}

TEST_P(EliminarDovecot, DosMensajesConElMismoIdentificadorYTamanoSeDistinguen)
{
    // Anyone can send two messages with one Message-Id and size: the copy is the one deleted.
    const QByteArray primero = mensaje(QStringLiteral("a@a.es"), QStringLiteral("AAAA"), QStringLiteral("igual@x"));
    const QByteArray segundo = mensaje(QStringLiteral("a@a.es"), QStringLiteral("BBBB"), QStringLiteral("igual@x"));
    // Both messages differ only in a four-letter subject, so their sizes match.
    ASSERT_EQ(primero.size(), segundo.size());
    // Content download is on only for this check and is switched off again before the delete.
    configuracion.descargarContenido = true;
    const QString u = cuenta({primero, segundo});
    comprobar();
    configuracion.descargarContenido = false;

    guion.respuestas = {true};
    // Deleting row 1 must take AAAA, as the copy and the remaining BBBB show, so identifier and
    // size alone do not pick the message.
    EXPECT_TRUE(eliminarEMail(fila(u, 1)));
    const QList<CopiaPapelera> copias = Papelera::leer();
    ASSERT_EQ(copias.size(), 1);
    EXPECT_EQ(Papelera::mensajeOriginal(copias[0].ruta), primero);
    EXPECT_EQ(asuntos(u), QStringList{QStringLiteral("BBBB")});
}

// Faults Dovecot will not show on demand, against a scripted server: the row stays "N" and
// the message on the server unless QUIT says +OK.
class EliminarGuion : public AccionesRejilla {
protected:
    static QByteArray cabecera() { return "Message-Id: <m1@x>\r\nFrom: eva@x.es\r\n\r\n"; }
    static QByteArray entero() { return cabecera() + "cuerpo\r\n"; }
    static QByteArrayList lineas(const QByteArray& bytes)
    {
        QByteArrayList r;
        for (const QByteArray& l : bytes.chopped(2).split('\n'))
            r << "S: " + l.chopped(l.endsWith('\r') ? 1 : 0);
        return r;
    }
    // Up to the copy's RETR: log-in, the message found by identifier and size.
    static QByteArrayList hastaRetr(qint64 tamano)
    {
        const QByteArray t = QByteArray::number(tamano);
        return QByteArrayList{"S: +OK listo", "C: CAPA", "S: -ERR no", "C: USER ana", "S: +OK", "C: PASS clave", "S: +OK dentro",
                   "C: STAT", "S: +OK 1 " + t, "C: TOP 1 0", "S: +OK"}
            + lineas(cabecera()) + QByteArrayList{"S: ", "S: .", "C: LIST 1", "S: +OK 1 " + t, "C: RETR 1", "S: +OK"};
    }
    // A row of recibidos for that message, as a check would have written it.
    QVariantMap fila(const ServidorPOP3Guion& s)
    {
        datos->tCuentas.insertar({{QStringLiteral("EMAIL"), QStringLiteral("ana@x")}, {QStringLiteral("POP3"), s.servidor()},
            {QStringLiteral("USUARIO"), QStringLiteral("ana")}, {QStringLiteral("CONTRASENA"), QStringLiteral("clave")},
            {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
        datos->tEmailRecibidos.insertar({{QStringLiteral("ID"), QStringLiteral("<m1@x>")}, {QStringLiteral("NUMERO"), 1},
            {QStringLiteral("TAMANO"), static_cast<double>(entero().size())}, {QStringLiteral("POP3"), s.servidor()},
            {QStringLiteral("USUARIO"), QStringLiteral("ana")}, {QStringLiteral("SPAM"), QStringLiteral("S")},
            {QStringLiteral("ELIMINADO"), QStringLiteral("N")}});
        return recibidos().value(0);
    }
};
VELMORAN_EN_AMBOS_MOTORES(EliminarGuion);

TEST_P(EliminarGuion, SoloUnQuitAceptadoEliminaYTodoFalloLoDice)
{
    const qint64 t = entero().size();
    const QByteArrayList retr = lineas(entero()) + QByteArrayList{"S: ."};
    // Same Message-Id with another sender, so the message RETR returns is not the one the row
    // describes.
    const QByteArrayList otro = lineas("Message-Id: <m1@x>\r\nFrom: otro@x.es\r\n\r\ncuerpo\r\n") + QByteArrayList{"S: ."};
    struct Caso {
        const char* nombre;
        QByteArrayList resto; // after the copy's RETR +OK
        bool eliminado;
        QString motivo;       // how the box's reason begins
        bool dele;            // DELE reached the server
    } casos[] = {
        {"QUIT aceptado", retr + QByteArrayList{"C: DELE 1", "S: +OK", "C: QUIT", "S: +OK adios"}, true, {}, true},
        {"QUIT rechazado", retr + QByteArrayList{"C: DELE 1", "S: +OK", "C: QUIT", "S: -ERR no se pudo"}, false,
            QStringLiteral("El servidor no ha confirmado el borrado: QUIT rechazado: no se pudo"), true},
        {"conexión perdida entre DELE y QUIT", retr + QByteArrayList{"C: DELE 1", "S: +OK", "CERRAR"}, false,
            QStringLiteral("El servidor no ha confirmado el borrado: "), true},
        {"DELE rechazado", retr + QByteArrayList{"C: DELE 1", "S: -ERR buzon bloqueado clave"}, false,
            QStringLiteral("El servidor no ha confirmado el borrado: DELE 1 rechazado: buzon bloqueado ***"), true},
        {"RETR de otro mensaje", otro, false, QStringLiteral("No se ha podido guardar su copia en la Papelera: "), false},
        {"RETR de otro tamaño", lineas(entero() + "mas\r\n") + QByteArrayList{"S: ."}, false,
            QStringLiteral("No se ha podido guardar su copia en la Papelera: "), false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each case starts with empty tables, because fila() inserts again and returns the first
        // row of recibidos.
        datos->ejecutar(QStringLiteral("delete from recibidos"));
        datos->ejecutar(QStringLiteral("delete from cuentas"));
        guion.registro.clear();
        // A new scripted server per case, running the common opening and then that case's ending.
        ServidorPOP3Guion s({hastaRetr(t) + c.resto});
        const QVariantMap f = fila(s);
        guion.respuestas = {true};
        EXPECT_EQ(eliminarEMail(f), c.eliminado);
        ASSERT_EQ(guion.registro.size(), 2);
        if (c.eliminado) {
            EXPECT_EQ(guion.registro[1], eliminado);
        } else {
            EXPECT_TRUE(guion.registro[1].startsWith(noEliminado + QLatin1Char('\n') + c.motivo)) << guion.registro[1].toStdString();
            // What failed was dropped without QUIT.
            EXPECT_FALSE(s.recibido().contains("QUIT") && !c.dele);
        }
        EXPECT_EQ(s.recibido().contains("DELE 1"), c.dele);
        EXPECT_EQ(columna(QStringLiteral("select ELIMINADO from recibidos")),
            QStringList{c.eliminado ? QStringLiteral("S") : QStringLiteral("N")});
        // No script errors means the client sent exactly the commands expected, in order.
        EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
    }
}

TEST_P(AccionesRejilla, LaPuntuacionAprendeDeLasAcciones)
{
    const QVariantMap fila{{QStringLiteral("ID"), QStringLiteral("<p1@x>")}, {QStringLiteral("DESDE"), QStringLiteral("p@oferta.test")},
        {QStringLiteral("ASUNTO"), QStringLiteral("Premio gratis")}, {QStringLiteral("CONTENIDO1"), QStringLiteral("casino")},
        {QStringLiteral("ELIMINADO"), QStringLiteral("N")}};
    struct Paso {
        const char* accion;
        std::function<void()> hacer;
        qint64 spam, correctos;
    };
    // After each step the totals must equal the listed spam and correct counts; they do not add up
    // across steps, because each action moves the one message between spam and correct.
    const Paso pasos[] = {
        // Every value ignored: no criterion and nothing to learn.
        {"ignorar todo", [&] { CalificacionEmail c; c.prellenar(fila); c.ignorarTodos(); c.calificar(); }, 0, 0},
        {"Es Spam", [&] { abrirCalificacionEmail(fila, ModoCalificacion::Automatico); }, 1, 0},
        {"No es Spam", [&] {
             // The criteria "Es Spam" just added are offered for deactivation: kept here.
             guion.respuestas = {false, false};
             noEsSpamSeleccion({fila});
             guion.respuestas.clear();
         }, 0, 1},
        {"Es Spam otra vez", [&] { abrirCalificacionEmail(fila, ModoCalificacion::Automatico); }, 1, 0},
        {"No es Spam del diálogo", [&] { CalificacionEmail c; c.prellenar(fila); EXPECT_EQ(c.noEsSpam().aprendidosCorrectos, 1); }, 0, 1},
        {"Confiar", [&] {
             guion.respuestas = {true};
             confiarEmail(fila);
         }, 0, 1},
        // Typed by hand: nothing to learn from.
        {"manual", [&] { EXPECT_EQ(CalificacionEmail().noEsSpam().aprendidosCorrectos, 0); }, 0, 1},
    };
    for (const Paso& p : pasos) {
        p.hacer();
        const TotalesPuntuacion t = totalesPuntuacion();
        EXPECT_EQ(t.spam, p.spam) << p.accion;
        EXPECT_EQ(t.correctos, p.correctos) << p.accion;
    }
    guion.registro.clear();
    // An empty selection warns and returns no value.
    EXPECT_FALSE(noEsSpamSeleccion({}).has_value());
    EXPECT_EQ(guion.registro, QStringList{QStringLiteral("aviso: No hay email seleccionados para calificar como no Spam.")});

    // Two rows, one learnt as good mail already: the line tells them apart.
    QVariantMap otra = fila;
    // A second message with its own ID and subject; the first was already learnt as correct, so
    // one is counted as learnt and one as unchanged.
    otra[QStringLiteral("ID")] = QStringLiteral("<p2@x>");
    otra[QStringLiteral("ASUNTO")] = QStringLiteral("Otra cosa");
    const auto r = noEsSpamSeleccion({fila, otra});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->aprendidos, 1);
    EXPECT_EQ(r->sinCambio, 1);
    EXPECT_EQ(textoResultado(*r), QStringLiteral("1 E-Mail aprendido como correcto, 1 ya lo estaba"));
}

TEST_P(EliminarGuion, UnaEsperaSeCancelaSinBorrarNada)
{
    // The server answers up to the log-in, then stays silent after STAT so the action is left
    // waiting.
    ServidorPOP3Guion s({QByteArrayList{"S: +OK listo", "C: CAPA", "S: -ERR no", "C: USER ana", "S: +OK", "C: PASS clave",
        "S: +OK dentro", "C: STAT", "SILENCIO"}});
    const QVariantMap f = fila(s);
    guion.respuestas = {true};
    int llamadas = 0;
    // The window's "Cancelar" while the server keeps silent.
    EXPECT_FALSE(eliminarEMail(f, [&] { return ++llamadas < 3; }));
    EXPECT_EQ(llamadas, 3);
    // A cancel shows no error box, sends no DELE and leaves the row N.
    EXPECT_EQ(guion.registro, QStringList{preguntaEliminar}) << "a cancel is no failure to report";
    EXPECT_FALSE(s.recibido().contains("DELE 1"));
    EXPECT_EQ(columna(QStringLiteral("select ELIMINADO from recibidos")), QStringList{QStringLiteral("N")});
}
