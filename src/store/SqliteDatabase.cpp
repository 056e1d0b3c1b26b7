/*
 * Forwards SQL to the owned connection; failure leaves as an exception, so returning means
 * success.
 */
#include "store/SqliteDatabase.h"

#include "base/Log.h"

CSqliteDatabase::CSqliteDatabase() = default;

CSqliteDatabase::~CSqliteDatabase() = default;

bool CSqliteDatabase::Execute(const QByteArray& sql, const SqlParams& params)
{
    LOG_TRACE();
    m_connection.ExecDML(sql, params);
    return true;
}
