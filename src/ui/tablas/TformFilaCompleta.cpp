/*
 * Shows one grid row as read-only, wrapped text in a resizable dialog, and builds that text from
 * the grid's current row. textoFilaCompleta writes each shown non-stretching column as "Title:
 * value" and puts the values of stretching columns after a blank line.
 */
#include "ui/tablas/TformFilaCompleta.h"

#include "ui/rejilla/DataGrid.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TformFilaCompleta::TformFilaCompleta(const QString& titulo, const QString& texto, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("formFilaCompleta"));
    setWindowTitle(titulo);
    setSizeGripEnabled(true);
    mTexto = new QPlainTextEdit(this);
    mTexto->setObjectName(QStringLiteral("mTexto"));
    mTexto->setReadOnly(true);
    mTexto->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mTexto->setPlainText(texto);
    bCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    bCerrar->setObjectName(QStringLiteral("bCerrar"));
    bCerrar->setDefault(true);
    connect(bCerrar, &QPushButton::clicked, this, &QDialog::accept);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(bCerrar);
    auto* capas = new QVBoxLayout(this);
    capas->addWidget(mTexto, 1);
    capas->addLayout(botones);
    resize(520, 300);
}

QString textoFilaCompleta(const DataGrid& rejilla)
{
    const QVariantMap fila = rejilla.filaActual();
    QStringList cortos;
    QStringList largos;
    for (const ColumnaGrid& c : rejilla.modelo()->columnas()) {
        // Columns hidden in the grid are left out; with no current row the map is empty and every
        // value read from it is an empty QVariant.
        if (rejilla.columnaOculta(c.campo))
            continue;
        const QVariant v = fila.value(c.campo);
        // Long-text columns are written without their title and through toString, not formatted by
        // column type.
        if (c.elastica)
            largos << v.toString();
        else
            cortos << c.titulo + QStringLiteral(": ") + ModeloTablaDatos::textoCelda(v, c.tipo);
    }
    QString texto = cortos.join(QLatin1Char('\n'));
    // Example: short columns A=1 and B=2 with long column C give "A: 1\nB: 2\n\n" followed by C's
    // text; with no long column the blank line is not added.
    if (!largos.isEmpty())
        texto += QStringLiteral("\n\n") + largos.join(QLatin1Char('\n'));
    return texto;
}
