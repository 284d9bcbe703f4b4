/*
 * Shows the spam rules of tReglas one at a time: date added, kind, operator, data and the active
 * flag, with bulk buttons that switch every rule on or off. Unlike the other dialogs it neither
 * opens nor closes the data set and has no edit button, so it works on whatever row the set holds
 * when it is shown.
 */
#include "ui/registros/TformCriteriosSpam.h"

#include "config/MantenimientoRegistros.h"
#include "db/ConjuntoDatos.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

TformCriteriosSpam::TformCriteriosSpam(ConjuntoDatos& tReglas, QWidget* parent)
    : DialogoRegistro(tReglas, false, parent)
{
    setObjectName(QStringLiteral("formCriteriosSpam"));
    setWindowTitle(QStringLiteral("Criterios de Spam"));
    DBEdit1 = new QLineEdit(this);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    DBComboBox1 = new QComboBox(this);
    DBComboBox1->setObjectName(QStringLiteral("DBComboBox1"));
    // A kind outside this list ("ADJUNTO", added by the filter itself) shows an empty box and is kept.
    DBComboBox1->addItems({QStringLiteral("ASUNTO"), QStringLiteral("DESDE"), QStringLiteral("DESDE NOMBRE"),
        QStringLiteral("DETALLE"), QStringLiteral("IP")});
    // A fixed list too: an operator outside these two shows an empty box and is kept.
    DBComboBox2 = new QComboBox(this);
    DBComboBox2->setObjectName(QStringLiteral("DBComboBox2"));
    DBComboBox2->addItems({QStringLiteral("EXACTA"), QStringLiteral("NO EXACTA")});
    DBEdit3 = new QLineEdit(this);
    DBEdit3->setObjectName(QStringLiteral("DBEdit3"));
    DBCheckBox2 = new QCheckBox(QStringLiteral("Activa"), this);
    DBCheckBox2->setObjectName(QStringLiteral("DBCheckBox2"));
    // Date added is the first field, so on an existing rule it takes the first focus.
    enlace_->fecha(DBEdit1, QStringLiteral("FECHAALTA"));
    enlace_->lista(DBComboBox1, QStringLiteral("TIPO"));
    enlace_->lista(DBComboBox2, QStringLiteral("OPERADOR"));
    // The data to match is free text, stored as typed.
    enlace_->texto(DBEdit3, QStringLiteral("DATO"));
    enlace_->marca(DBCheckBox2, QStringLiteral("ACTIVO"));
    componer({{QStringLiteral("Fecha alta"), DBEdit1}, {QStringLiteral("Tipo"), DBComboBox1},
                 {QStringLiteral("Operador"), DBComboBox2}, {QStringLiteral("Dato"), DBEdit3}, {QString(), DBCheckBox2}},
        nullptr, QStringLiteral("&Desactivar todas"), QStringLiteral("&Activar todas"),
        BotonesMasivos::desactivarCriterios(), BotonesMasivos::activarCriterios());
    // Set after componer, so the size applies to the finished layout.
    resize(460, 280);
}
