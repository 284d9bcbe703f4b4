#pragma once
// @short A data set of the data module held in memory: navigation, editing, posting, deleting.

#include "db/OrigenFilas.h"

#include <QSet>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <vector>

// The rows of one table (or of a query over it) with a current row. Values typed into
// the current row wait in an edit buffer until they are posted: explicitly, or by moving
// to another row. What the database refuses stays in the buffer, never in the rows.
class ConjuntoDatos : public OrigenFilas {
    Q_OBJECT
public:
    enum class Estado { Cerrado, Navegando, Editando, Insertando };

    // A table data set ("select * from tabla"), keyed by campoClave.
    ConjuntoDatos(QString nombre, QString tabla, QString campoClave, bool soloLectura = false,
        QObject* parent = nullptr);
    // A query data set; writes (when tabla is given and not read-only) go to that table by key.
    static ConjuntoDatos* consulta(QString nombre, QString sql, QString tabla, QString campoClave,
        bool soloLectura, QObject* parent = nullptr);

    const QString& nombre() const { return nombre_; }
    QString tabla() const override { return tabla_; }
    const QString& campoClave() const { return campoClave_; }
    bool soloLectura() const { return soloLectura_; }

    // Reads the rows; an open data set keeps the rows it holds.
    void abrir();
    // Drops the rows and any unposted change; closing a closed data set does nothing.
    void cerrar();
    bool activo() const { return estado_ != Estado::Cerrado; }
    // Posts what is pending, reads the rows again and stays on the same key when it is still there.
    void refrescar();

    // A condition added to the select while the filter is on.
    void establecerFiltro(const QString& condicionSQL) { filtro_ = condicionSQL; }
    const QString& filtro() const { return filtro_; }
    void establecerFiltrado(bool filtrado) { filtrado_ = filtrado; }
    bool filtrado() const { return filtrado_; }

    Estado estado() const { return estado_; }
    int actual() const { return actual_; }
    bool vacio() const { return numFilas() == 0; }
    // Posts what is pending, then moves (raises, without moving, when the post fails).
    void irA(int fila);
    void primero() { irA(0); }
    void anterior() { irA(actual_ - 1); }
    void siguiente() { irA(actual_ + 1); }
    void ultimo() { irA(numFilas() - 1); }
    // Moves to the first row whose field equals the value exactly; false when none.
    bool localizar(const QString& campo, const QVariant& valor);

    // Values of the current row (the edit buffer while editing).
    QVariant valor(const QString& campo) const;
    QVariantMap filaActualValores() const;
    QVariantMap fila(int fila) const;
    // Starts an edit of the current row when none is under way, then changes the buffer.
    void establecerValor(const QString& campo, const QVariant& valor);
    void editar();
    // Appends a new row, stands on it and calls despuesInsertar.
    void insertar();
    // Calls antesGuardar, writes the buffer (texts cut to their column lengths), then calls despuesGuardar.
    void guardar();
    void cancelar();
    // Deletes the current row in the database and from the rows.
    void eliminar();

    std::function<void(ConjuntoDatos&)> despuesInsertar;
    // Runs before the buffer is written; raising keeps the record in the buffer.
    std::function<void(ConjuntoDatos&)> antesGuardar;
    std::function<void(ConjuntoDatos&)> despuesGuardar;

    // OrigenFilas
    QStringList campos() const override { return campos_; }
    int numFilas() const override { return static_cast<int>(filas_.size()); }
    QVariant valor(int fila, int campo) const override;
    bool editable() const override { return !soloLectura_ && !tabla_.isEmpty(); }
    bool admiteInsertar() const override { return editable(); }
    bool admiteEliminar() const override { return editable(); }
    void escribir(int fila, int campo, const QVariant& valor) override;
    void eliminarFila(int fila) override;
    void insertarFila() override;
    int filaActual() const override { return actual_; }
    void irAFila(int fila) override { irA(fila); }
    EstadoFila estadoFila() const override
    {
        return estado_ == Estado::Editando ? EstadoFila::Editando
            : estado_ == Estado::Insertando ? EstadoFila::Insertando
                                            : EstadoFila::Navegando;
    }

private:
    QVariantList leerFila(const class QSqlRecord& r) const;
    QVariantList releer(const QVariant& clave) const;
    void comprobarEditable() const;
    void cambiarEstado(Estado e);
    QVariant convertir(const QString& campo, const QVariant& v) const;

    QString nombre_;
    QString tabla_;
    QString campoClave_;
    QString sql_;
    bool soloLectura_;
    QString filtro_;
    bool filtrado_ = true;
    Estado estado_ = Estado::Cerrado;
    QStringList campos_;
    std::vector<QVariantList> filas_;
    int actual_ = -1;
    QVariantList buffer_;
    QSet<int> modificados_;
};
