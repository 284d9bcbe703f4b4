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
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <gtest/gtest.h>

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

const QString preguntaEliminar = QStringLiteral("pregunta: ¿Está seguro que desea eliminar el E-Mail actual?");
const QString noEliminado = QStringLiteral("error: El mensaje no se ha podido eliminar.");
const QString eliminado = QStringLiteral("informacion: El mensaje ha sido eliminado correctamente.");
const QString yaEliminado = QStringLiteral("informacion: El mensaje seleccionado ya ha sido eliminado.");

} // namespace

class AccionesRejilla : public PruebaSpam {
protected:
    void TearDown() override
    {
        modoCalificacion = ModoCalificacion::Interactivo;
        PruebaSpam::TearDown();
    }
    // The rows of recibidos as the grid holds them, in key order.
    QList<QVariantMap> recibidos() const
    {
        QList<QVariantMap> r;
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
    clasificarSeleccion(seleccion, ModoCalificacion::Automatico, [&](const QVariantMap& fila) {
        EXPECT_EQ(modoCalificacion, ModoCalificacion::Automatico);
        abiertas << fila.value(QStringLiteral("DESDE")).toString();
        abrirCalificacionEmail(fila);
    });
    EXPECT_EQ(abiertas, (QStringList{QStringLiteral("c@tres.test"), QStringLiteral("a@uno.test"), QStringLiteral("b@dos.test")}));
    EXPECT_EQ(columna(QStringLiteral("select DATO from criteriosspam order by ID")), abiertas);
    EXPECT_TRUE(guion.registro.isEmpty());

    // Nothing selected: a warning, and the mode chosen stays.
    clasificarSeleccion({}, ModoCalificacion::Interactivo, [](const QVariantMap&) { FAIL(); });
    EXPECT_EQ(guion.registro, QStringList{QStringLiteral("aviso: No hay email seleccionados para calificar como Spam.")});
    EXPECT_EQ(modoCalificacion, ModoCalificacion::Interactivo);
}

TEST_P(AccionesRejilla, ConfiarUnaDireccionNueva)
{
    configuracion.confianzaQuitarAsunto = false;
    criterio(QStringLiteral("DESDE"), QStringLiteral("jefa@empresa.test"));
    criterio(QStringLiteral("ASUNTO"), QStringLiteral("Reunión"));
    criterio(QStringLiteral("IP"), QStringLiteral("192.0.2.7"));
    criterio(QStringLiteral("DESDE NOMBRE"), QStringLiteral("La Jefa"));
    criterio(QStringLiteral("DESDE NOMBRE"), QStringLiteral("Otra"));
    const QVariantMap fila{{QStringLiteral("DESDE"), QStringLiteral("jefa@empresa.test")},
        {QStringLiteral("DESDENOMBRE"), QStringLiteral("La Jefa")}, {QStringLiteral("ASUNTO"), QStringLiteral("Reunión")},
        {QStringLiteral("IP"), QStringLiteral("192.0.2.7")}};

    guion.respuestas = {false};
    confiarEmail(fila);
    EXPECT_EQ(valor(QStringLiteral("select count(*) from criteriosspam")).toInt(), 5);

    guion.respuestas = {true};
    confiarEmail(fila);
    const QString pregunta = QStringLiteral("pregunta: Desea agregar la cuenta: [jefa@empresa.test] a las direcciones de confianza "
                                            "(los emails que llegen a esta cuenta no serán comprobados)?");
    EXPECT_EQ(guion.registro, (QStringList{pregunta, pregunta}));
    EXPECT_EQ(columna(QStringLiteral("select DATO from criteriosspam order by ID")),
        (QStringList{QStringLiteral("Reunión"), QStringLiteral("Otra")}));
    EXPECT_EQ(filasUnidas(QStringLiteral("select EMAIL, NOMBRE, IP, ACTIVO from confianza")),
        QStringList{QStringLiteral("jefa@empresa.test|La Jefa|192.0.2.7|S")});
    EXPECT_EQ(valor(QStringLiteral("select FECHAALTA from confianza")).toDateTime().date(), QDate::currentDate());
    EXPECT_TRUE(valor(QStringLiteral("select FECHACAMBIOIP from confianza")).isNull());
    EXPECT_EQ(sucesos().last(), QStringLiteral("Información: La cuenta: [jefa@empresa.test] se ha agregado correctamente a las "
                                               "direcciones de confianza"));

    // No row: a warning and nothing else.
    guion.registro.clear();
    confiarEmail({});
    EXPECT_EQ(guion.registro, QStringList{QStringLiteral("aviso: No hay email seleccionado para agregar a Confianza.")});
}

TEST_P(AccionesRejilla, ConfiarUnaDireccionYaDeConfianza)
{
    const QDateTime alta(QDate(2020, 5, 4), QTime(10, 0));
    datos->tConfianza.insertar({{QStringLiteral("EMAIL"), QStringLiteral("jefa@empresa.test")}, {QStringLiteral("NOMBRE"), QStringLiteral("Vieja")},
        {QStringLiteral("IP"), QStringLiteral("10.0.0.1")}, {QStringLiteral("ACTIVO"), QStringLiteral("N")},
        {QStringLiteral("FECHAALTA"), alta}});
    guion.respuestas = {true};
    confiarEmail({{QStringLiteral("DESDE"), QStringLiteral("jefa@empresa.test")}, {QStringLiteral("DESDENOMBRE"), QStringLiteral("La Jefa")},
        {QStringLiteral("IP"), QStringLiteral("192.0.2.7")}});
    EXPECT_EQ(filasUnidas(QStringLiteral("select EMAIL, NOMBRE, IP, ACTIVO from confianza")),
        QStringList{QStringLiteral("jefa@empresa.test|La Jefa|192.0.2.7|S")});
    EXPECT_EQ(valor(QStringLiteral("select FECHAALTA from confianza")).toDateTime(), alta);

    // Stored with other capitals: found by the count, not by the exact search, so nothing is written.
    guion.respuestas = {true};
    confiarEmail({{QStringLiteral("DESDE"), QStringLiteral("JEFA@empresa.test")}, {QStringLiteral("DESDENOMBRE"), QStringLiteral("Otra")},
        {QStringLiteral("IP"), QStringLiteral("1.1.1.1")}});
    EXPECT_EQ(filasUnidas(QStringLiteral("select EMAIL, NOMBRE, IP, ACTIVO from confianza")),
        QStringList{QStringLiteral("jefa@empresa.test|La Jefa|192.0.2.7|S")});
}

TEST_P(AccionesRejilla, EliminarSinFilaOYaEliminada)
{
    SesionCorreo sesion;
    EXPECT_FALSE(eliminarEMail(sesion, {}));
    EXPECT_FALSE(eliminarEMail(sesion, {{QStringLiteral("ELIMINADO"), QStringLiteral("S")}, {QStringLiteral("NUMERO"), 1}}));
    EXPECT_EQ(guion.registro, (QStringList{QStringLiteral("aviso: No hay email para eliminar."), yaEliminado}));
    // On No nothing is tried; with no session open the answer is the failure box.
    guion.registro.clear();
    const QVariantMap fila{{QStringLiteral("ELIMINADO"), QStringLiteral("N")}, {QStringLiteral("NUMERO"), 1},
        {QStringLiteral("ID"), QStringLiteral("<a@b>")}};
    guion.respuestas = {false, true};
    EXPECT_FALSE(eliminarEMail(sesion, fila));
    EXPECT_FALSE(eliminarEMail(sesion, fila));
    EXPECT_EQ(guion.registro, (QStringList{preguntaEliminar, preguntaEliminar, noEliminado}));
}

// A check against the real Dovecot leaves its last session open; "Eliminar" works in it.
class EliminarDovecot : public AccionesRejilla {
protected:
    void SetUp() override
    {
        AccionesRejilla::SetUp();
        sesion = std::make_unique<SesionCorreo>();
        sesion->IdPOP31.anadirCertificadosCA(dovecot().certificados());
    }
    static ServidorDovecot& dovecot() { return ServidorDovecot::instancia(); }
    QString cuenta(const QList<QByteArray>& mensajes)
    {
        const QString usuario = dovecot().crearBuzon(clave, mensajes);
        datos->tCuentas.insertar({{QStringLiteral("EMAIL"), usuario + QStringLiteral("@local")},
            {QStringLiteral("POP3"), dovecot().servidor()}, {QStringLiteral("USUARIO"), usuario},
            {QStringLiteral("CONTRASENA"), clave}, {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
        return usuario;
    }
    void comprobar()
    {
        CicloComprobacion ciclo(ventana, *sesion);
        ASSERT_TRUE(ciclo.actComprobarEMailExecute());
    }
    QVariantMap fila(const QString& usuario, qint64 numero) const
    {
        for (const QVariantMap& f : recibidos())
            if (f.value(QStringLiteral("USUARIO")).toString() == usuario && f.value(QStringLiteral("NUMERO")).toLongLong() == numero)
                return f;
        ADD_FAILURE() << "no row";
        return {};
    }

    VentanaPrueba ventana;
    std::unique_ptr<SesionCorreo> sesion;
};
VELMORAN_EN_AMBOS_MOTORES(EliminarDovecot);

TEST_P(EliminarDovecot, AceptadaYDesaparecidaTrasQuit)
{
    const QString u = cuenta({mensaje(QStringLiteral("a@a.es"), QStringLiteral("uno"), QStringLiteral("1@x")),
        mensaje(QStringLiteral("b@b.es"), QStringLiteral("dos"), {}),
        mensaje(QStringLiteral("c@c.es"), QStringLiteral("tres"), QStringLiteral("3@x"))});
    comprobar();
    guion.respuestas = {true, true};
    // The message without Message-Id is recognised by its composed identifier.
    EXPECT_TRUE(eliminarEMail(*sesion, fila(u, 2)));
    EXPECT_EQ(guion.registro, (QStringList{preguntaEliminar, eliminado}));
    EXPECT_EQ(columna(QStringLiteral("select ELIMINADO from recibidos order by IDAUTO")),
        (QStringList{QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("N")}));
    EXPECT_EQ(valor(QStringLiteral("select FECHAELIMINACION from recibidos where NUMERO = 2")).toDateTime().date(),
        QDate::currentDate());
    // Deleted once the session ends, not before.
    EXPECT_EQ(dovecot().mensajesEnBuzon(u), 3);

    // Read again, the row says it is gone.
    guion.registro.clear();
    EXPECT_FALSE(eliminarEMail(*sesion, fila(u, 2)));
    EXPECT_EQ(guion.registro, QStringList{yaEliminado});

    // The program ends: its session ends with QUIT.
    sesion.reset();
    EXPECT_EQ(dovecot().mensajesEnBuzon(u), 2);
}

TEST_P(EliminarDovecot, SoloEnLaSesionQueNumeroLaFila)
{
    const QString u1 = cuenta({mensaje(QStringLiteral("a@a.es"), QStringLiteral("uno"), QStringLiteral("1@x")),
        mensaje(QStringLiteral("b@b.es"), QStringLiteral("dos"), QStringLiteral("2@x"))});
    const QString u2 = cuenta({mensaje(QStringLiteral("c@c.es"), QStringLiteral("tres"), QStringLiteral("3@x")),
        mensaje(QStringLiteral("d@d.es"), QStringLiteral("cuatro"), QStringLiteral("4@x"))});
    comprobar();
    ASSERT_EQ(recibidos().size(), 4);

    // A row of the first account: its number means nothing in the second account's session.
    guion.respuestas = {true};
    EXPECT_FALSE(eliminarEMail(*sesion, fila(u1, 1)));
    EXPECT_EQ(guion.registro, (QStringList{preguntaEliminar, noEliminado}));

    // A row whose message is no longer the one at its number (another workstation's check).
    guion.registro.clear();
    QVariantMap ajena = fila(u2, 1);
    ajena[QStringLiteral("ID")] = QStringLiteral("<4@x>");
    guion.respuestas = {true};
    EXPECT_FALSE(eliminarEMail(*sesion, ajena));
    EXPECT_EQ(guion.registro, (QStringList{preguntaEliminar, noEliminado}));

    // The same server and user, but a session opened since: numbers are not trusted.
    sesion->conectarServidor(dovecot().servidor(), u2, clave);
    ASSERT_TRUE(sesion->IdPOP31.conectado());
    guion.registro.clear();
    guion.respuestas = {true};
    EXPECT_FALSE(eliminarEMail(*sesion, fila(u2, 2)));
    EXPECT_EQ(guion.registro, (QStringList{preguntaEliminar, noEliminado}));

    EXPECT_EQ(columna(QStringLiteral("select ELIMINADO from recibidos")).count(QStringLiteral("S")), 0);
    sesion.reset();
    EXPECT_EQ(dovecot().mensajesEnBuzon(u1), 2);
    EXPECT_EQ(dovecot().mensajesEnBuzon(u2), 2);
}

TEST_P(EliminarDovecot, GuardaUnaCopiaAntesYSinCopiaNoElimina)
{
    const QByteArray m1 = mensaje(QStringLiteral("a@a.es"), QStringLiteral("uno"), QStringLiteral("1@x"));
    const QString u = cuenta({m1, mensaje(QStringLiteral("b@b.es"), QStringLiteral("dos"), QStringLiteral("2@x"))});
    comprobar();
    guion.respuestas = {true};
    EXPECT_TRUE(eliminarEMail(*sesion, fila(u, 1)));
    const QList<CopiaPapelera> copias = Papelera::leer();
    ASSERT_EQ(copias.size(), 1);
    EXPECT_EQ(Papelera::mensajeOriginal(copias[0].ruta), m1);
    EXPECT_EQ(copias[0].origen.id, QStringLiteral("<1@x>"));
    EXPECT_EQ(copias[0].origen.cuenta, u + QStringLiteral("@local"));
    EXPECT_EQ(copias[0].origen.usuario, u);

    // A Papelera that cannot take the copy (a file where its folder should be): nothing is deleted.
    const QString tmp = Papelera::carpeta() + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir(tmp).removeRecursively());
    QFile estorbo(tmp);
    ASSERT_TRUE(estorbo.open(QIODevice::WriteOnly));
    estorbo.close();
    guion.registro.clear();
    guion.respuestas = {true};
    EXPECT_FALSE(eliminarEMail(*sesion, fila(u, 2)));
    ASSERT_EQ(guion.registro.size(), 2);
    EXPECT_TRUE(guion.registro[1].startsWith(
        noEliminado + QStringLiteral("\nNo se ha podido guardar su copia en la Papelera: ErrorFichero : No se puede crear la carpeta")))
        << guion.registro[1].toStdString();
    EXPECT_EQ(columna(QStringLiteral("select ELIMINADO from recibidos order by IDAUTO")),
        (QStringList{QStringLiteral("S"), QStringLiteral("N")}));
    sesion.reset();
    EXPECT_EQ(dovecot().mensajesEnBuzon(u), 1);
}

// A session the server ends on its own, and a refused DELE: faults Dovecot will not show on demand.
class EliminarGuion : public AccionesRejilla {
protected:
    static QByteArrayList lectura()
    {
        return {"S: +OK listo", "C: CAPA", "S: -ERR no", "C: USER ana", "S: +OK", "C: PASS clave", "S: +OK dentro",
            "C: TOP 1 0", "S: +OK", "S: Message-Id: <m1@x>", "S: From: eva@x.es", "S: ", "S: .", "C: LIST 1", "S: +OK 1 300"};
    }
    QVariantMap leer(ServidorPOP3Guion& s)
    {
        sesion.IdPOP31.establecerTiempoEspera(2000);
        sesion.conectarServidor(s.servidor(), QStringLiteral("ana"), QStringLiteral("clave"));
        const TDatosEmail d = sesion.leerMensaje(1, QStringLiteral("ana@x"));
        return {{QStringLiteral("NUMERO"), d.NUMERO}, {QStringLiteral("ID"), d.ID}, {QStringLiteral("POP3"), s.servidor()},
            {QStringLiteral("USUARIO"), QStringLiteral("ana")}, {QStringLiteral("ELIMINADO"), QStringLiteral("N")},
            {QStringLiteral("IDAUTO"), 1}};
    }
    SesionCorreo sesion;
};
VELMORAN_EN_AMBOS_MOTORES(EliminarGuion);

TEST_P(EliminarGuion, SesionCerradaPorElServidor)
{
    ServidorPOP3Guion s({lectura() + QByteArrayList{"S: -ERR Disconnected for inactivity.", "CERRAR"}});
    const QVariantMap fila = leer(s);
    ASSERT_EQ(fila.value(QStringLiteral("ID")).toString(), QStringLiteral("<m1@x>"));
    // The server's farewell reaches the client after a moment.
    QThread::msleep(300);
    guion.respuestas = {true};
    EXPECT_FALSE(eliminarEMail(sesion, fila));
    EXPECT_EQ(guion.registro, (QStringList{preguntaEliminar, noEliminado}));
    EXPECT_FALSE(sesion.IdPOP31.conectado());
    // Nothing was sent after the check's own reading.
    EXPECT_EQ(s.recibido().last(), QByteArray("LIST 1"));
    EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
}

TEST_P(EliminarGuion, DeleRechazadoLlegaComoError)
{
    ServidorPOP3Guion s({lectura()
        + QByteArrayList{"C: TOP 1 0", "S: +OK", "S: Message-Id: <m1@x>", "S: ", "S: .", "C: RETR 1", "S: +OK",
            "S: Message-Id: <m1@x>", "S: ", "S: cuerpo", "S: .", "C: DELE 1", "S: -ERR buzon bloqueado", "C: QUIT",
            "S: +OK"}});
    const QVariantMap fila = leer(s);
    guion.respuestas = {true};
    EXPECT_THROW(eliminarEMail(sesion, fila), ErrorProtocolo);
    EXPECT_EQ(guion.registro, QStringList{preguntaEliminar});
    sesion.IdPOP31.desconectar();
    EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
    EXPECT_EQ(columna(QStringLiteral("select count(*) from recibidos")), QStringList{QStringLiteral("0")});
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
    const Paso pasos[] = {
        // Every value ignored: no criterion and nothing to learn.
        {"ignorar todo", [&] { CalificacionEmail c; c.prellenar(fila); c.ignorarTodos(); c.calificar(); }, 0, 0},
        {"Es Spam", [&] { modoCalificacion = ModoCalificacion::Automatico; abrirCalificacionEmail(fila); }, 1, 0},
        {"No es Spam", [&] { noEsSpamSeleccion({fila}); }, 0, 1},
        {"Es Spam otra vez", [&] { modoCalificacion = ModoCalificacion::Automatico; abrirCalificacionEmail(fila); }, 1, 0},
        {"No es Spam del diálogo", [&] { CalificacionEmail c; c.prellenar(fila); EXPECT_TRUE(c.noEsSpam()); }, 0, 1},
        {"Confiar", [&] {
             guion.respuestas = {true};
             confiarEmail(fila);
         }, 0, 1},
        // Typed by hand: nothing to learn from.
        {"manual", [&] { EXPECT_FALSE(CalificacionEmail().noEsSpam()); }, 0, 1},
    };
    for (const Paso& p : pasos) {
        p.hacer();
        const TotalesPuntuacion t = totalesPuntuacion();
        EXPECT_EQ(t.spam, p.spam) << p.accion;
        EXPECT_EQ(t.correctos, p.correctos) << p.accion;
    }
    guion.registro.clear();
    noEsSpamSeleccion({});
    EXPECT_EQ(guion.registro, QStringList{QStringLiteral("aviso: No hay email seleccionados para calificar como no Spam.")});
}
