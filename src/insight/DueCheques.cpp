#include "insight/DueCheques.h"

#include "core/Database.h"
#include "core/ListTotals.h"

namespace {

// The day bounds and type as SQL and values, on `dayColumn`.
QString bounds(const QString& dayColumn, const QString& from, const QString& to,
               QVariantList& params)
{
    QString sql;
    if (!from.isEmpty()) {
        sql += QStringLiteral(" AND ") + dayColumn + QStringLiteral(" >= ?");
        params << from;
    }
    sql += QStringLiteral(" AND ") + dayColumn + QStringLiteral(" <= ?");
    params << to;
    return sql;
}

} // namespace

bool DueCheques::forEachDay(Database* db, const QString& type, const QString& from,
                            const QString& to, const RowHandler& onRow, const QString& foldBefore)
{
    const ListTotals::Kept* kept = ListTotals::find(ListTotals::kChequesDue);
    const QVariant oneType = type.isEmpty() ? QVariant() : QVariant(type);
    QVariantList params;
    QString day = QStringLiteral("day");
    if (!foldBefore.isEmpty()) {
        day = QStringLiteral("CASE WHEN day < ? THEN '' ELSE day END");
        params << foldBefore;
    }
    params << ListTotals::listValues(*kept, oneType);
    const QString where = ListTotals::listCondition(*kept, oneType.isValid()) +
                          bounds(QStringLiteral("day"), from, to, params) +
                          QStringLiteral(" AND row_count<>0");
    // One type is one kept row per currency and day already: added up
    // again, a server hashes years of days into groups of one.
    if (oneType.isValid() && foldBefore.isEmpty())
        return db->forEachRow(
            QStringLiteral("SELECT NULLIF(currency_id,-1) AS cur, day, c0/100.0+r0 AS amount, "
                           "row_count AS n FROM list_totals WHERE ") +
                where,
            params, onRow);
    // Every type's rows of a currency and day, or the folded days, are
    // added up by the engine.
    return db->forEachRow(QStringLiteral("SELECT NULLIF(currency_id,-1) AS cur, ") + day +
                              QStringLiteral(" AS d, SUM(c0)/100.0+SUM(r0) AS amount, "
                                             "SUM(row_count) AS n FROM list_totals WHERE ") +
                              where + QStringLiteral(" GROUP BY 1, 2"),
                          params, onRow);
}

bool DueCheques::forEachDayScanned(Database* db, const QString& type, const QString& from,
                                   const QString& to, const RowHandler& onRow,
                                   const QString& foldBefore)
{
    QVariantList params;
    QString day = QStringLiteral("due_date");
    if (!foldBefore.isEmpty()) {
        day = QStringLiteral("CASE WHEN due_date < ? THEN '' ELSE due_date END");
        params << foldBefore;
    }
    QString sql = QStringLiteral("SELECT currency_id AS cur, ") + day +
                  QStringLiteral(" AS day, SUM(amount) AS amount, COUNT(*) AS n FROM cheques "
                                 "WHERE status='pending'");
    if (!type.isEmpty()) {
        sql += QStringLiteral(" AND type=?");
        params << type;
    }
    sql += bounds(QStringLiteral("due_date"), from, to, params) + QStringLiteral(" GROUP BY 1, 2");
    return db->forEachRow(sql, params, onRow);
}

bool DueCheques::forEachKeptRow(Database* db, const QString& to, const RowHandler& onRow)
{
    const ListTotals::Kept* kept = ListTotals::find(ListTotals::kChequesDue);
    QVariantList params = ListTotals::listValues(*kept, QVariant());
    return db->forEachRow(
        QStringLiteral("SELECT NULLIF(currency_id,-1) AS cur, day, c0/100.0+r0 AS amount, "
                       "row_count AS n FROM list_totals WHERE ") +
            ListTotals::listCondition(*kept, false) +
            bounds(QStringLiteral("day"), QString(), to, params) +
            QStringLiteral(" AND row_count<>0"),
        params, onRow);
}

qint64 DueCheques::countUpTo(Database* db, const QString& to)
{
    const ListTotals::Kept* kept = ListTotals::find(ListTotals::kChequesDue);
    QVariantList params = ListTotals::listValues(*kept, QVariant());
    const QString sql =
        QStringLiteral("SELECT COALESCE(SUM(row_count),0) FROM list_totals WHERE ") +
        ListTotals::listCondition(*kept, false) +
        bounds(QStringLiteral("day"), QString(), to, params) + QStringLiteral(" AND row_count<>0");
    return db->scalar(sql, params).toLongLong();
}
