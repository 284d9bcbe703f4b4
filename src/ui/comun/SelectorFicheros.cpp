/*
 * Prepares and runs file choosers that find out about files from their names alone. Every chooser
 * is Qt's own widget dialog with one shared icon provider that gives generic icons and types
 * looked up from the file name. prepararSelector picks the start folder and the preselected file
 * so that neither lies in the local database's folder. elegirFichero then runs the chooser through
 * the dialogs seam and refuses a choice of the database or its files.
 */
#include "ui/comun/SelectorFicheros.h"

#include "core/Dialogos.h"
#include "core/Rutas.h"
#include "ui/comun/EjecutorDialogos.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>

namespace {

// The platform's provider reads each file's first bytes to find its type.
class IconosPorNombre final : public QFileIconProvider {
public:
    // Custom folder icons would mean reading inside each folder, so they stay off.
    IconosPorNombre() { setOptions(DontUseCustomDirectoryIcons); }
    QIcon icon(IconType tipo) const override { return QFileIconProvider::icon(tipo); }
    QIcon icon(const QFileInfo& info) const override
    {
        // Only the generic folder or file icon, so no file is opened for this.
        return QFileIconProvider::icon(info.isDir() ? QFileIconProvider::Folder : QFileIconProvider::File);
    }
    QString type(const QFileInfo& info) const override
    {
        if (info.isDir())
            return QStringLiteral("Carpeta");
        // The lookup goes by name alone: "informe.pdf" gives the PDF type and its description as
        // the type text.
        const QList<QMimeType> tipos = QMimeDatabase().mimeTypesForFileName(info.fileName());
        if (tipos.isEmpty())
            return QStringLiteral("Fichero");
        const QString comentario = tipos.constFirst().comment();
        return comentario.isEmpty() ? tipos.constFirst().name() : comentario;
    }
};

} // namespace

void prepararSelector(QFileDialog& selector, const QString& carpeta, const QString& propuesto)
{
    // One provider serves every chooser and has to outlive each one that points to it, so it is a
    // static.
    static IconosPorNombre iconos;
    selector.setOption(QFileDialog::DontUseNativeDialog, true);
    selector.setOption(QFileDialog::DontUseCustomDirectoryIcons, true);
    selector.setIconProvider(&iconos);
    // When the start folder is the database's folder, the home folder takes its place, and the
    // root folder when home is that folder too.
    QString inicio = carpeta.isEmpty() ? QDir::homePath() : carpeta;
    if (Rutas::esCarpetaBDLocal(inicio))
        inicio = Rutas::esCarpetaBDLocal(QDir::homePath()) ? QDir::rootPath() : QDir::homePath();
    selector.setDirectory(inicio);
    if (propuesto.isEmpty())
        return;
    const QFileInfo info(propuesto);
    // A relative proposal, or one inside the database's folder, is selected by file name only, in
    // the start folder.
    if (info.isAbsolute() && !Rutas::esCarpetaBDLocal(info.absolutePath()))
        selector.selectFile(propuesto);
    else
        selector.selectFile(info.fileName());
}

QString elegirFichero(QFileDialog& selector)
{
    if (ejecutarDialogo(selector) != QDialog::Accepted)
        return {};
    const QStringList elegidos = selector.selectedFiles();
    if (elegidos.isEmpty())
        return {};
    const QString elegido = elegidos.constFirst();
    // Picking the database or one of its files is refused with a warning, and the caller gets an
    // empty string.
    if (Rutas::esFicheroBDLocal(elegido)) {
        dialogos().aviso(QStringLiteral("El fichero %1 es la base de datos del programa; elija otro.")
                             .arg(QDir::toNativeSeparators(elegido)));
        return {};
    }
    return elegido;
}
