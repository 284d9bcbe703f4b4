#pragma once
// @short The About window: banner, name, version, description and the web address.

#include <QDialog>
#include <QLabel>

class QPlainTextEdit;
class QPushButton;

// A label that reports clicks, for the banner and the address.
class EtiquetaEnlace : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
Q_SIGNALS:
    void pulsada();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// The program's own banner, drawn rather than shipped.
class BannerVelmoran : public EtiquetaEnlace {
    Q_OBJECT
public:
    explicit BannerVelmoran(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
};

class TformAcercaDe : public QDialog {
    Q_OBJECT
public:
    static const QString version;

    explicit TformAcercaDe(QWidget* parent = nullptr);

    BannerVelmoran* imgBanner;
    QLabel* lNombre;
    QLabel* lVersion;
    QPlainTextEdit* mDescripcion;
    EtiquetaEnlace* lWeb;
    QPushButton* bAceptar;
    // Where this copy keeps its settings and data (beside it, or in the user's folders).
    QLabel* lCarpetas;

private:
    void abrirWeb();
};
