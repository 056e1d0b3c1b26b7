/*
 * Matches primary result codes, so extended ones must be masked beforehand.
 */
#include "store/SqlResult.h"

#include <sqlite3.h>

bool SqlResult::IsDamage() const
{
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}
