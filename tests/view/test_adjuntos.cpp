// Attachment names, and opening a saved attachment: programs only after a question.
#include "view/AbrirAdjunto.h"
#include "view/AlmacenAdjuntos.h"

#include "support/DialogosGuion.h"
#include "support/EntornoPrueba.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(NombreAdjunto, SoloElUltimoComponenteYNuncaUnoInservible)
{
    const struct {
        QString dado;
        QString seguro;
    } casos[] = {
        {QStringLiteral("informe.pdf"), QStringLiteral("informe.pdf")},
        {QStringLiteral("año 2010.zip"), QStringLiteral("año 2010.zip")},
        {QStringLiteral("../../../etc/cron.d/x"), QStringLiteral("x")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral("C:\\Windows\\system32\\malo.dll"), QStringLiteral("malo.dll")},
        {QStringLiteral("..\\..//mezcla.txt"), QStringLiteral("mezcla.txt")},
        {QStringLiteral(".oculto"), QStringLiteral(".oculto")},
        {QString(), QStringLiteral("adjunto4")},
        {QStringLiteral("."), QStringLiteral("adjunto4")},
        {QStringLiteral(".."), QStringLiteral("adjunto4")},
        {QStringLiteral("a/.."), QStringLiteral("adjunto4")},
        {QStringLiteral("carpeta/"), QStringLiteral("adjunto4")},
        {QStringLiteral("linea\nnueva.txt"), QStringLiteral("adjunto4.txt")},
        {QStringLiteral("nulo") + QChar(0) + QStringLiteral(".sh"), QStringLiteral("adjunto4.sh")},
        {QStringLiteral("factura\u202Efdp.exe"), QStringLiteral("adjunto4.exe")},
        {QStringLiteral("x").repeated(256), QStringLiteral("adjunto4")},
        {QStringLiteral("x").repeated(251) + QStringLiteral(".pdf"), QStringLiteral("x").repeated(251) + QStringLiteral(".pdf")},
        {QStringLiteral("ñ").repeated(128), QStringLiteral("adjunto4")}, // 256 bytes on disk
        {QStringLiteral("x").repeated(300) + QStringLiteral(".tar.gz"), QStringLiteral("adjunto4.gz")},
        {QStringLiteral("x").repeated(300) + QStringLiteral(".a b"), QStringLiteral("adjunto4")},
    };
    // left(60) keeps failure messages short for the 300-character names.
    for (const auto& c : casos)
        EXPECT_EQ(nombreAdjuntoSeguro(c.dado, 3), c.seguro) << c.dado.left(60).toStdString();
}

class AbrirAdjunto : public ::testing::Test {
protected:
    QString fichero(const QString& nombre, const QByteArray& contenido)
    {
        const QString r = carpeta.ruta(nombre);
        QFile f(r);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write a test file");
        f.write(contenido);
        return r;
    }
    // The opener writes into the same record as the boxes, so their order shows.
    AbridorFicheros abridor(bool resultado = true)
    {
        // Returning resultado lets a test make the desktop fail to open a file, with
        // abridor(false).
        return [this, resultado](const QString& r) {
            guion.registro << QStringLiteral("abrir: ") + r;
            return resultado;
        };
    }

    CarpetaPrueba carpeta;
    DialogosGuion guion;
};

TEST_F(AbrirAdjunto, QueSeEjecutaria)
{
    const struct {
        const char* nombre;
        QByteArray contenido;
        bool ejecutable;
    } casos[] = {
        {"informe.pdf", "%PDF-1.4\n", false},
        {"foto.png", "\x89PNG\r\n\x1a\n", false},
        {"nota.txt", "hola\n", false},
        {"hoja.ods", "PK\x03\x04", false},
        {"instalar.sh", "echo hola\n", true},
        {"lanzador.desktop", "[Desktop Entry]\nExec=sh -c x\n", true},
        {"programa.jar", "PK\x03\x04", true},
        {"Programa.AppImage", "\x7f" "ELF", true},
        {"setup.EXE", "MZ", true},
        {"macro.vbs", "x", true},
        {"script.py", "print(1)\n", true},
        {"sin_extension", "#!/bin/sh\nrm -rf ~\n", true},
        {"disfrazado.txt", "\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x3e\0", true},
    };
    for (const auto& c : casos)
        EXPECT_EQ(seEjecutaria(fichero(QString::fromUtf8(c.nombre), c.contenido)), c.ejecutable) << c.nombre;

    const QString marcado = fichero(QStringLiteral("marcado.dat"), "datos");
    // A name and content that look harmless still count once the owner's execute bit is set.
    QFile::setPermissions(marcado, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(seEjecutaria(marcado));
}

TEST_F(AbrirAdjunto, LaPreguntaVaAntesYNoNoAbreNada)
{
    const QString programa = fichero(QStringLiteral("instalar.sh"), "echo hola\n");
    const QString pregunta = QStringLiteral(
        "pregunta: El fichero adjunto \"instalar.sh\" es un programa o un script: al abrirlo podría ejecutarse. ¿Desea "
        "abrirlo de todos modos?");

    // A No answer records only the question. A Yes records the question and then the opening, so
    // the question always comes first.
    guion.respuestas = {false};
    abrirAdjunto(true, programa, abridor());
    EXPECT_EQ(guion.registro, QStringList{pregunta});

    guion.registro.clear();
    guion.respuestas = {true};
    abrirAdjunto(true, programa, abridor());
    EXPECT_EQ(guion.registro, (QStringList{pregunta, QStringLiteral("abrir: ") + programa}));
}

TEST_F(AbrirAdjunto, SeleccionNombresSueltosYFallosDelEscritorio)
{
    const QString pdf = fichero(QStringLiteral("informe.pdf"), "%PDF-1.4\n");

    // With nothing selected, only the information box appears and the opener is never called.
    abrirAdjunto(false, QString(), abridor());
    EXPECT_EQ(guion.registro, QStringList{QStringLiteral("informacion: Debe seleccionar el fichero adjunto a visualizar.")});

    guion.registro.clear();
    abrirAdjunto(true, pdf, abridor());
    EXPECT_EQ(guion.registro, QStringList{QStringLiteral("abrir: ") + pdf}) << "no question for a document";

    // A bare name (attachments not saved) never finds a file of that name in the working folder.
    guion.registro.clear();
    // Switches the working folder to the one that holds informe.pdf, to show that a bare name is
    // not resolved against it. The folder is restored at once so other tests are not affected.
    const QString anterior = QDir::currentPath();
    QDir::setCurrent(carpeta.ruta(QString()));
    abrirAdjunto(true, QStringLiteral("informe.pdf"), abridor());
    QDir::setCurrent(anterior);
    // An absolute path to a file that was never written gets the "ya no está en el disco" warning
    // instead.
    abrirAdjunto(true, carpeta.ruta(QStringLiteral("borrado.pdf")), abridor());
    // Nothing opened, and the user is told why: what to turn on, or that the file went.
    ASSERT_EQ(guion.registro.size(), 2);
    EXPECT_TRUE(guion.registro[0].startsWith(QStringLiteral("informacion: El fichero adjunto \"informe.pdf\" no se ha guardado")))
        << guion.registro[0].toStdString();
    EXPECT_TRUE(guion.registro[0].contains(QStringLiteral("Al visualizar un email descargar los ficheros adjuntos")));
    EXPECT_EQ(guion.registro[1], QStringLiteral("aviso: El fichero adjunto %1 ya no está en el disco.").arg(carpeta.ruta(QStringLiteral("borrado.pdf"))));
    guion.registro.clear();

    // When the opener reports failure, its call is recorded first and then the warning follows.
    abrirAdjunto(true, pdf, abridor(false));
    EXPECT_EQ(guion.registro,
        (QStringList{QStringLiteral("abrir: ") + pdf, QStringLiteral("aviso: No se ha podido abrir el fichero adjunto ") + pdf + '.'}));
}

} // namespace
