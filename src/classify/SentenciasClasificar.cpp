/*
 * Defines the three statements the grid actions run; their named parameters match the keys the
 * callers pass, such as pEmail, pNombre, pIP and pID. buscarConfianzaEmail carries two texts, the
 * second comparing EMAIL through Dialecto::igualSQLite, while the other two use Sentencia::comun.
 */
#include "classify/SentenciasClasificar.h"

namespace SentenciaClasificar {

const Sentencia buscarConfianzaEmail{QStringLiteral("SELECT ID, EMAIL FROM confianza WHERE EMAIL = :pEmail ORDER BY ID"),
    QStringLiteral("SELECT ID, EMAIL FROM confianza WHERE ")
        + Dialecto::igualSQLite(QStringLiteral("EMAIL"), QStringLiteral(":pEmail")) + QStringLiteral(" ORDER BY ID")};
const Sentencia actualizarConfianza = Sentencia::comun(
    QStringLiteral("UPDATE confianza SET NOMBRE = :pNombre, IP = :pIP, ACTIVO = 'S' WHERE ID = :pID"));
const Sentencia marcarEliminado = Sentencia::comun(
    QStringLiteral("UPDATE recibidos SET ELIMINADO = 'S', FECHAELIMINACION = :pFecha WHERE IDAUTO = :pIdAuto"));

} // namespace SentenciaClasificar
