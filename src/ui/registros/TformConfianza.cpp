/*
 * Shows the trusted senders of tConfianza one at a time: email, name, IP, date added and the
 * active flag, with a warning note under the fields and bulk buttons for all senders. The dialog
 * opens the data set itself when built, closes it once it ends with no edit left open, and closes
 * it again on destruction after dropping any pending change.
 */
#include "ui/registros/TformConfianza.h"

#include "config/MantenimientoRegistros.h"
#include "db/ConjuntoDatos.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

TformConfianza::TformConfianza(ConjuntoDatos& tConfianza, QWidget* parent)
    : DialogoRegistro(tConfianza, true, parent)
{
    setObjectName(QStringLiteral("formConfianza"));
    setWindowTitle(QStringLiteral("Cuentas de emal de confianza"));
    const auto edit = [this](const char* nombre) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(nombre));
        return e;
    };
    DBEdit1 = edit("DBEdit1");
    DBEdit2 = edit("DBEdit2");
    DBEdit5 = edit("DBEdit5");
    DBEdit3 = edit("DBEdit3");
    DBCheckBox2 = new QCheckBox(QStringLiteral("Activa"), this);
    DBCheckBox2->setObjectName(QStringLiteral("DBCheckBox2"));
    StaticText1 = new QLabel(QStringLiteral("Los mensajes que lleguen de este email no serán revisandos"), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setStyleSheet(QStringLiteral("color: maroon"));
    StaticText1->setWordWrap(true);

    enlace_->texto(DBEdit1, QStringLiteral("EMAIL"));
    enlace_->texto(DBEdit2, QStringLiteral("NOMBRE"));
    enlace_->texto(DBEdit5, QStringLiteral("IP"));
    enlace_->fecha(DBEdit3, QStringLiteral("FECHAALTA"));
    enlace_->marca(DBCheckBox2, QStringLiteral("ACTIVO"));
    componer({{QStringLiteral("Email"), DBEdit1}, {QStringLiteral("Nombre"), DBEdit2}, {QStringLiteral("IP"), DBEdit5},
                 {QStringLiteral("Fecha alta"), DBEdit3}, {QString(), DBCheckBox2}},
        StaticText1, QStringLiteral("&Desactivar todas"), QStringLiteral("&Activar todas"),
        BotonesMasivos::desactivarConfianza(), BotonesMasivos::activarConfianza());
    resize(460, 300);
    // Runs after componer, so a failure to open shows its error over a dialog that is already
    // built.
    FormCreate();
}

void TformConfianza::FormCreate()
{
    conErrorEnCaja([this] {
        // Closing first makes an already open set be read again from the start.
        conjunto().cerrar();
        conjunto().abrir();
    });
}

void TformConfianza::done(int resultado)
{
    // The base may refuse to close; then an edit is still open and the set is left open with it.
    DialogoRegistro::done(resultado);
    if (!enEdicion())
        conjunto().cerrar();
}

TformConfianza::~TformConfianza()
{
    // Cancelling first drops a pending edit, so closing does not meet an open edit.
    conjunto().cancelar();
    conjunto().cerrar();
}
