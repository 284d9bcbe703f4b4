/*
 * Decides whether a saved attachment would run as a program, and opens it through an opener the
 * caller passes in. seEjecutaria checks the file's execute permission bits, then its lowercased
 * suffix against a fixed set, then its MIME type, found first from the name and then from the
 * content, against a list tested by inheritance; the first hit decides. abrirAdjunto checks in
 * order that an entry is selected, that its path is absolute and that it names an existing regular
 * file, and each failing check ends in its own box. It then asks before opening a file that would
 * run, and warns when the opener returns false.
 */
#include "view/AbrirAdjunto.h"

#include "core/Dialogos.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QStringList>

namespace {

// A function-local static, built on the first call and shared by every later one; tipoEjecutable
// tests each entry with QMimeType::inherits, so a type the MIME database derives from one of these
// also counts.
const QStringList& tiposEjecutables()
{
    static const QStringList t = {
        QStringLiteral("application/x-executable"), QStringLiteral("application/x-pie-executable"),
        QStringLiteral("application/x-sharedlib"), QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-desktop"), QStringLiteral("application/x-java-archive"),
        QStringLiteral("application/x-java-jnlp-file"), QStringLiteral("application/vnd.appimage"),
        QStringLiteral("application/x-appimage"), QStringLiteral("application/x-iso9660-appimage"),
        QStringLiteral("application/x-ms-dos-executable"), QStringLiteral("application/x-msdownload"),
        QStringLiteral("application/x-msi"), QStringLiteral("application/x-ms-shortcut"),
        QStringLiteral("application/x-bat"), QStringLiteral("application/x-perl"), QStringLiteral("text/x-python"),
        QStringLiteral("text/x-python3"), QStringLiteral("application/x-ruby"), QStringLiteral("application/x-csh"),
        QStringLiteral("application/x-php"), QStringLiteral("application/x-powershell"),
    };
    return t;
}

// Names the desktop or an installed runtime starts as programs, whatever the type database knows.
const QSet<QString>& extensionesEjecutables()
{
    static const QSet<QString> e = {QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("zsh"),
        QStringLiteral("csh"), QStringLiteral("ksh"), QStringLiteral("fish"), QStringLiteral("run"), QStringLiteral("bin"),
        QStringLiteral("desktop"), QStringLiteral("appimage"), QStringLiteral("jar"), QStringLiteral("jnlp"),
        QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("msi"),
        QStringLiteral("msp"), QStringLiteral("scr"), QStringLiteral("pif"), QStringLiteral("cpl"), QStringLiteral("lnk"),
        QStringLiteral("vbs"), QStringLiteral("vbe"), QStringLiteral("js"), QStringLiteral("jse"), QStringLiteral("wsf"),
        QStringLiteral("wsh"), QStringLiteral("ps1"), QStringLiteral("py"), QStringLiteral("pyw"), QStringLiteral("pl"),
        QStringLiteral("rb"), QStringLiteral("php"), QStringLiteral("elf"), QStringLiteral("so"), QStringLiteral("out")};
    return e;
}

bool tipoEjecutable(const QMimeType& tipo)
{
    for (const QString& t : tiposEjecutables())
        if (tipo.inherits(t))
            return true;
    return false;
}

} // namespace

bool seEjecutaria(const QString& ruta)
{
    const QFileInfo info(ruta);
    // Any of the four execute bits counts, so a file runnable only by its group or by others is
    // still treated as a program.
    if (info.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther))
        return true;
    // suffix() is the text after the last dot: "Factura.PDF.EXE" gives "exe" and is caught, while
    // a name with no dot gives an empty suffix, which is not in the set.
    if (extensionesEjecutables().contains(info.suffix().toLower()))
        return true;
    // A desktop that sniffs the content would run an ELF or "#!" file whatever its name says.
    const QMimeDatabase tipos;
    // Both matches are tried because they can disagree: a file named "notas.txt" that holds a
    // program passes the name test and is caught only by the content test.
    return tipoEjecutable(tipos.mimeTypeForFile(info, QMimeDatabase::MatchExtension))
        || tipoEjecutable(tipos.mimeTypeForFile(info, QMimeDatabase::MatchContent));
}

void abrirAdjunto(bool seleccionado, const QString& entrada, const AbridorFicheros& abrir)
{
    // seleccionado comes from the caller, so an empty entry marked as selected still reaches the
    // path checks and gets the "not saved" box.
    if (!seleccionado) {
        dialogos().informacion(QStringLiteral("Debe seleccionar el fichero adjunto a visualizar."));
        return;
    }
    // A bare name would otherwise find a file of that name in the working folder.
    const QFileInfo info(entrada);
    if (!info.isAbsolute()) {
        dialogos().informacion(QStringLiteral("El fichero adjunto \"%1\" no se ha guardado en disco. Para abrir los adjuntos, "
                                              "marque \"Al visualizar un email descargar los ficheros adjuntos\" en "
                                              "Configuración (Opciones generales) y vuelva a visualizar el email.")
                                   .arg(entrada));
        return;
    }
    // isFile is false for a folder as well as for a missing path, so both get this warning.
    if (!info.isFile()) {
        dialogos().aviso(QStringLiteral("El fichero adjunto %1 ya no está en el disco.").arg(entrada));
        return;
    }
    // The question is asked only for a file that would run; answering No returns with no further
    // box.
    if (seEjecutaria(entrada)
        && !dialogos().pregunta(QStringLiteral("El fichero adjunto \"%1\" es un programa o un script: al abrirlo podría "
                                               "ejecutarse. ¿Desea abrirlo de todos modos?")
                                    .arg(info.fileName())))
        return;
    // The opener is called once; a false result is reported and not retried.
    if (!abrir(entrada))
        dialogos().aviso(QStringLiteral("No se ha podido abrir el fichero adjunto %1.").arg(entrada));
}
