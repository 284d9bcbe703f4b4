/*
 * A record dialog over the POP3 servers data set: it binds name, registration date, IP and the
 * trust flag to the columns NOMBRE, FECHAALTA, IP and CONFIANZA. It adds two bulk buttons that
 * switch trust off or on for the servers. The data set is reopened when the dialog is created,
 * closed when it ends unless a record is still in edit, and cancelled then closed on destruction.
 */
#include "ui/registros/TformServidoresPOP.h"

#include "config/MantenimientoRegistros.h"
#include "db/ConjuntoDatos.h"

#include <QCheckBox>
#include <QLineEdit>

TformServidoresPOP::TformServidoresPOP(ConjuntoDatos& tServidores, QWidget* parent)
    : DialogoRegistro(tServidores, false, parent)
{
    setObjectName(QStringLiteral("formServidoresPOP"));
    setWindowTitle(QStringLiteral("Servidores POP3"));
    const auto edit = [this](const char* nombre) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(nombre));
        return e;
    };
    DBEdit4 = edit("DBEdit4");
    DBEdit5 = edit("DBEdit5");
    DBEdit1 = edit("DBEdit1");
    DBCheckBox2 = new QCheckBox(QStringLiteral("Confiar en todas las cuentas de este servidor"), this);
    DBCheckBox2->setObjectName(QStringLiteral("DBCheckBox2"));
    // The bindings are made before FormCreate opens the data set.
    enlace_->texto(DBEdit4, QStringLiteral("NOMBRE"));
    enlace_->fecha(DBEdit5, QStringLiteral("FECHAALTA"));
    enlace_->texto(DBEdit1, QStringLiteral("IP"));
    enlace_->marca(DBCheckBox2, QStringLiteral("CONFIANZA"));
    componer({{QStringLiteral("Servidor"), DBEdit4}, {QStringLiteral("Fecha alta"), DBEdit5},
                 {QStringLiteral("IP"), DBEdit1}, {QString(), DBCheckBox2}},
        nullptr, QStringLiteral("&Desactivar confiar"), QStringLiteral("&Activar confiar"),
        BotonesMasivos::desactivarServidores(), BotonesMasivos::activarServidores());
    resize(460, 260);
    FormCreate();
}

void TformServidoresPOP::FormCreate()
{
    conErrorEnCaja([this] {
        // Closing first makes the open read the table afresh even if the data set was already
        // open.
        conjunto().cerrar();
        conjunto().abrir();
    });
}

void TformServidoresPOP::done(int resultado)
{
    DialogoRegistro::done(resultado);
    // The base class settles the dialog first; a record still in edit keeps the data set open.
    if (!enEdicion())
        conjunto().cerrar();
}

TformServidoresPOP::~TformServidoresPOP()
{
    // Cancelling before closing drops any unposted change instead of leaving it on the data set.
    conjunto().cancelar();
    conjunto().cerrar();
}
