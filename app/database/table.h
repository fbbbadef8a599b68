#pragma once

// The table mapping layer. A table is described once, by a definition struct:
// its SQL name, its row struct, its partial-row struct (companion) and one
// column descriptor per column, in column order:
//
//   struct OrganizationMetas {
//     using Row = OrganizationMeta;
//     using Companion = OrganizationMetasCompanion;
//     static constexpr std::string_view kSqlName = "organization_metas";
//     static constexpr std::string_view kRowName = "OrganizationMeta";
//     static constexpr std::string_view kCompanionName = "OrganizationMetasCompanion";
//     static const auto& columns() {
//       static const auto kColumns = std::tuple{
//           column("id", &OrganizationMeta::id, &OrganizationMetasCompanion::id),
//           column("name", &OrganizationMeta::name, &OrganizationMetasCompanion::name).withLength(1, 200), ...};
//       return kColumns;
//     }
//     static std::vector<std::string> tableConstraints() { return {"CHECK (id = 1)"}; }  // optional
//     static std::vector<std::vector<std::string>> uniqueKeys() { return {{"a", "b"}}; }  // optional
//   };
//
// Table<Def> then gives the DDL, row mapping (also under a join prefix),
// the integrity test, inserts, updates, upserts and deletes, the string forms,
// hashes and column maps. Descriptors are typed, so reading a row goes from
// the statement straight into the struct's fields.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "database/column_types.h"
#include "database/database.h"
#include "database/sqlite_handle.h"
#include "database/values.h"
#include "platform/errors.h"

namespace klemvora {

// No converter: the field holds the stored type itself.
struct NoConverter {};

namespace table_detail {

template <class Converter, class Field>
struct StoredOf {
  using type = typename Converter::Sql;
};
template <class Field>
struct StoredOf<NoConverter, Field> {
  using type = Unwrapped<Field>;
};

std::string lowerCamel(std::string_view snake);

inline std::size_t hashCombine(std::size_t seed, std::size_t h) {
  return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

inline std::size_t hashOne(const std::string& v) { return std::hash<std::string>{}(v); }
inline std::size_t hashOne(std::int64_t v) { return std::hash<std::int64_t>{}(v); }
inline std::size_t hashOne(bool v) { return v ? 1231 : 1237; }
inline std::size_t hashOne(DateTime v) { return std::hash<std::int64_t>{}(v.time_since_epoch().count()); }
inline std::size_t hashOne(CalendarDate v) {
  return std::hash<std::int64_t>{}(std::chrono::sys_days(v).time_since_epoch().count());
}
inline std::size_t hashOne(BigInt v) {
  const auto wide = static_cast<unsigned __int128>(v.wide());
  return hashCombine(std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(wide)),
                     std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(wide >> 64)));
}
inline std::size_t hashOne(const Bytes& v) {
  return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
}
template <class T>
std::size_t hashOne(const std::optional<T>& v) {
  return v ? hashOne(*v) : 0x5bd1e995;
}

}  // namespace table_detail

enum class IntegrityReason { kMissing, kTooShort, kTooLong };

// One column that failed the integrity test, named by its row field.
struct IntegrityFailure {
  std::string field;
  IntegrityReason reason;
  std::size_t limit = 0;   // for the length reasons
  std::size_t length = 0;  // the text's length in UTF-16 code units
  [[nodiscard]] std::string describe() const;
  friend bool operator==(const IntegrityFailure&, const IntegrityFailure&) = default;
};

struct IntegrityResult {
  std::vector<IntegrityFailure> failures;
  [[nodiscard]] bool ok() const { return failures.empty(); }
};

// The integrity test refused a partial row; nothing was written.
class IntegrityError : public InvalidDataError {
 public:
  IntegrityError(const std::string& message, std::vector<IntegrityFailure> failures)
      : InvalidDataError(message), failures_(std::move(failures)) {}
  [[nodiscard]] const std::vector<IntegrityFailure>& failures() const { return failures_; }

 private:
  std::vector<IntegrityFailure> failures_;
};

// The description of one column: how its row field and companion field are
// stored, and the attributes the DDL and the integrity test read.
template <class Row, class Companion, class Field, class Converter>
class Column {
 public:
  using FieldType = Field;
  static constexpr bool kHasConverter = !std::is_same_v<Converter, NoConverter>;
  // A nullable column's row field is an optional.
  static constexpr bool kNullable = IsOptional<Field>::value;
  using Stored = typename table_detail::StoredOf<Converter, Field>::type;
  using Type = ColumnType<Stored>;
  static constexpr SqlKind kKind = Type::kKind;

  Column(std::string_view sqlName, Field Row::*rowMember, Value<Field> Companion::*companionMember)
      : sqlName_(sqlName),
        fieldName_(table_detail::lowerCamel(sqlName)),
        rowMember_(rowMember),
        companionMember_(companionMember) {}

  // The DEFAULT of the DDL, written as an SQL literal of the column's type.
  [[nodiscard]] Column withDefault(const Stored& value) const {
    Column c = *this;
    c.defaultLiteral_ = Type::literal(value);
    return c;
  }
  // Replaces everything after the SQL type in the DDL (foreign keys).
  [[nodiscard]] Column withConstraint(std::string text) const {
    Column c = *this;
    c.constraint_ = std::move(text);
    return c;
  }
  // Limits in UTF-16 code units, tested before writes, never in SQL.
  [[nodiscard]] Column withLength(std::optional<std::size_t> min, std::optional<std::size_t> max) const {
    static_assert(std::is_same_v<Stored, std::string>, "length limits apply to text columns");
    Column c = *this;
    c.minLength_ = min;
    c.maxLength_ = max;
    return c;
  }
  // Key material: string forms show the field's name only.
  [[nodiscard]] Column hiddenInStringForm() const {
    Column c = *this;
    c.hidden_ = true;
    return c;
  }

  [[nodiscard]] std::string_view sqlName() const { return sqlName_; }
  [[nodiscard]] const std::string& fieldName() const { return fieldName_; }
  [[nodiscard]] bool hasDefault() const { return defaultLiteral_.has_value(); }
  [[nodiscard]] bool hidden() const { return hidden_; }
  [[nodiscard]] const Field& of(const Row& row) const { return row.*rowMember_; }
  [[nodiscard]] Field& of(Row& row) const { return row.*rowMember_; }
  [[nodiscard]] const Value<Field>& of(const Companion& c) const { return c.*companionMember_; }
  [[nodiscard]] Value<Field>& of(Companion& c) const { return c.*companionMember_; }

  // Required on insert: NOT NULL, no default, and not an INTEGER key that
  // SQLite assigns itself.
  [[nodiscard]] bool requiredOnInsert() const {
    return !kNullable && !kHasConverter && !hasDefault() && !(sqlName_ == "id" && kKind == SqlKind::kInteger);
  }

  [[nodiscard]] std::string definition() const {
    std::string out = quoteSqlIdentifier(sqlName_);
    out += ' ';
    out += Type::kSqlType;
    if (constraint_) {
      out += ' ';
      out += *constraint_;
      return out;
    }
    out += kNullable ? " NULL" : " NOT NULL";
    if (defaultLiteral_) out += strCat(" DEFAULT ", *defaultLiteral_);
    if constexpr (kKind == SqlKind::kBoolean) out += strCat(" CHECK (", quoteSqlIdentifier(sqlName_), " IN (0, 1))");
    return out;
  }

  [[nodiscard]] std::optional<IntegrityFailure> validate(const Value<Field>& value, bool inserting) const {
    if constexpr (kHasConverter) {
      return std::nullopt;  // converted values are the converter's business
    } else {
      if (!value.present()) {
        if (inserting && requiredOnInsert()) return IntegrityFailure{fieldName_, IntegrityReason::kMissing};
        return std::nullopt;
      }
      if constexpr (std::is_same_v<Stored, std::string>) {
        if (!minLength_ && !maxLength_) return std::nullopt;
        const std::string* text = nullptr;
        if constexpr (kNullable) {
          if (!value.value()) return std::nullopt;  // null passes the length test
          text = &*value.value();
        } else {
          text = &value.value();
        }
        const std::size_t length = utf16Length(*text);
        if (minLength_ && length < *minLength_) {
          return IntegrityFailure{fieldName_, IntegrityReason::kTooShort, *minLength_, length};
        }
        if (maxLength_ && length > *maxLength_) {
          return IntegrityFailure{fieldName_, IntegrityReason::kTooLong, *maxLength_, length};
        }
      }
      return std::nullopt;
    }
  }

  // Refuses a big integer outside 64 bits, before any statement is prepared.
  void checkRange(const Field& field) const {
    if constexpr (kKind == SqlKind::kBigInteger && !kHasConverter) {
      if constexpr (kNullable) {
        if (field) (void)field->toInt64();
      } else {
        (void)field.toInt64();
      }
    }
  }

  // Binds the field; a plain text or bytes value is bound without a copy, so
  // `field` must live until the statement is reset.
  void bind(sqlite3_stmt* stmt, int index, const Field& field) const {
    int rc;
    if constexpr (kHasConverter) {
      const std::optional<Stored> sql = Converter::toSql(field);
      rc = sql ? Type::bind(stmt, index, *sql, true) : sqlite3_bind_null(stmt, index);
    } else if constexpr (kNullable) {
      rc = field ? Type::bind(stmt, index, *field, false) : sqlite3_bind_null(stmt, index);
    } else {
      rc = Type::bind(stmt, index, field, false);
    }
    checkSqlite(sqlite3_db_handle(stmt), rc);
  }

  [[nodiscard]] Field read(sqlite3_stmt* stmt, int index, std::string_view table) const {
    const bool isNull = sqlite3_column_type(stmt, index) == SQLITE_NULL;
    if constexpr (kHasConverter) {
      return Converter::fromSql(isNull ? std::nullopt : std::optional<Stored>(Type::read(stmt, index)));
    } else if constexpr (kNullable) {
      if (isNull) return std::nullopt;
      return Type::read(stmt, index);
    } else {
      if (isNull) {
        throw InvalidDataError(strCat("Столбец ", table, ".", sqlName_, " не может быть NULL"));
      }
      return Type::read(stmt, index);
    }
  }

  [[nodiscard]] std::optional<SqlValue> toSqlValue(const Field& field) const {
    if constexpr (kHasConverter) {
      const std::optional<Stored> sql = Converter::toSql(field);
      if (!sql) return SqlValue();
      return Type::toSqlValue(*sql);
    } else if constexpr (kNullable) {
      if (!field) return SqlValue();
      return Type::toSqlValue(*field);
    } else {
      return Type::toSqlValue(field);
    }
  }

  void print(std::string& out, const Field& field) const {
    if constexpr (kHasConverter) {
      const std::optional<Stored> sql = Converter::toSql(field);
      if (sql) {
        Type::print(out, *sql);
      } else {
        out += "null";
      }
    } else if constexpr (IsOptional<Field>::value) {
      if (!field) {
        out += "null";
        return;
      }
      ColumnType<Unwrapped<Field>>::print(out, *field);
    } else {
      ColumnType<Field>::print(out, field);
    }
  }

 private:
  std::string_view sqlName_;
  std::string fieldName_;
  Field Row::*rowMember_;
  Value<Field> Companion::*companionMember_;
  std::optional<std::string> defaultLiteral_;
  std::optional<std::string> constraint_;
  std::optional<std::size_t> minLength_;
  std::optional<std::size_t> maxLength_;
  bool hidden_ = false;
};

// column("name", &Row::name, &Companion::name), or column<Converter>(...).
template <class Converter = NoConverter, class Row, class Companion, class Field>
[[nodiscard]] Column<Row, Companion, Field, Converter> column(std::string_view sqlName, Field Row::*rowMember,
                                                              Value<Field> Companion::*companionMember) {
  return Column<Row, Companion, Field, Converter>(sqlName, rowMember, companionMember);
}

template <class Def>
class Table {
 public:
  using Row = typename Def::Row;
  using Companion = typename Def::Companion;
  static constexpr std::size_t kColumnCount = std::tuple_size_v<std::remove_cvref_t<decltype(Def::columns())>>;
  static constexpr bool kHasRowid = requires(const Companion& c) { c.rowid; };
  static_assert(kColumnCount < 63, "a set-field mask holds at most 62 columns and rowid");

  explicit Table(Database& db, std::string alias = {}) : db_(&db), alias_(std::move(alias)) {}

  [[nodiscard]] static constexpr std::string_view sqlName() { return Def::kSqlName; }
  [[nodiscard]] std::string_view aliasedName() const {
    return alias_.empty() ? std::string_view(Def::kSqlName) : std::string_view(alias_);
  }
  [[nodiscard]] Table createAlias(std::string alias) const { return Table(*db_, std::move(alias)); }
  [[nodiscard]] Database& database() const { return *db_; }

  friend bool operator==(const Table& a, const Table& b) {
    return a.db_ == b.db_ && a.aliasedName() == b.aliasedName();
  }
  [[nodiscard]] std::size_t hash() const {
    using table_detail::hashCombine;
    return hashCombine(hashCombine(std::hash<std::string_view>{}(aliasedName()),
                                   std::hash<std::string_view>{}(sqlName())),
                       std::hash<const void*>{}(db_));
  }

  template <class F>
  static void forEachColumn(F&& f) {
    std::apply([&](const auto&... cols) {
      std::size_t i = 0;
      (f(cols, i++), ...);
    }, Def::columns());
  }

  // ---- DDL ----------------------------------------------------------------

  [[nodiscard]] static std::string createTableStatement() {
    std::string out = strCat("CREATE TABLE IF NOT EXISTS ", quoteSqlIdentifier(Def::kSqlName), " (");
    forEachColumn([&](const auto& col, std::size_t i) {
      if (i != 0) out += ", ";
      out += col.definition();
    });
    out += strCat(", PRIMARY KEY (", quoteSqlIdentifier("id"), ")");
    if constexpr (requires { Def::uniqueKeys(); }) {
      for (const auto& key : Def::uniqueKeys()) {
        out += ", UNIQUE (";
        for (std::size_t i = 0; i < key.size(); ++i) out += strCat(i != 0 ? ", " : "", quoteSqlIdentifier(key[i]));
        out += ")";
      }
    }
    if constexpr (requires { Def::tableConstraints(); }) {
      for (const auto& constraint : Def::tableConstraints()) out += strCat(", ", constraint);
    }
    out += ");";
    return out;
  }

  // ---- values of rows and companions ---------------------------------------

  [[nodiscard]] static std::string toString(const Row& row) {
    std::string out(Def::kRowName);
    out += '(';
    forEachColumn([&](const auto& col, std::size_t i) {
      if (i != 0) out += ", ";
      out += col.fieldName();
      if (col.hidden()) return;
      out += ": ";
      col.print(out, col.of(row));
    });
    out += ')';
    return out;
  }

  [[nodiscard]] static std::string toString(const Companion& companion) {
    std::string out(Def::kCompanionName);
    out += '(';
    forEachColumn([&](const auto& col, std::size_t i) {
      if (i != 0) out += ", ";
      out += col.fieldName();
      if (col.hidden()) return;
      const auto& value = col.of(companion);
      if (!value.present()) {
        out += ": absent";
      } else {
        out += ": Value(";
        col.print(out, value.value());
        out += ')';
      }
    });
    if constexpr (kHasRowid) {
      out += companion.rowid.present() ? strCat(", rowid: Value(", std::to_string(companion.rowid.value()), ")")
                                       : std::string(", rowid: absent");
    }
    out += ')';
    return out;
  }

  [[nodiscard]] static std::size_t hashOf(const Row& row) {
    std::size_t seed = std::hash<std::string_view>{}(Def::kRowName);
    forEachColumn([&](const auto& col, std::size_t) {
      seed = table_detail::hashCombine(seed, table_detail::hashOne(col.of(row)));
    });
    return seed;
  }

  // Every field by SQL name; a nullable field without a value is left out.
  [[nodiscard]] static std::vector<std::pair<std::string, SqlValue>> toColumns(const Row& row) {
    std::vector<std::pair<std::string, SqlValue>> out;
    forEachColumn([&](const auto& col, std::size_t) {
      using Col = std::remove_cvref_t<decltype(col)>;
      if constexpr (Col::kNullable) {
        if (!col.of(row)) return;
      }
      out.emplace_back(std::string(col.sqlName()), *col.toSqlValue(col.of(row)));
    });
    return out;
  }

  // The set fields, in column order, by SQL name.
  [[nodiscard]] static std::vector<std::pair<std::string, SqlValue>> toColumns(const Companion& companion) {
    std::vector<std::pair<std::string, SqlValue>> out;
    forEachColumn([&](const auto& col, std::size_t) {
      const auto& value = col.of(companion);
      if (value.present()) out.emplace_back(std::string(col.sqlName()), *col.toSqlValue(value.value()));
    });
    if constexpr (kHasRowid) {
      if (companion.rowid.present()) out.emplace_back("rowid", SqlValue(companion.rowid.value()));
    }
    return out;
  }

  [[nodiscard]] static Companion toCompanion(const Row& row) {
    Companion companion{};
    forEachColumn([&](const auto& col, std::size_t) { col.of(companion) = col.of(row); });
    return companion;
  }

  // ---- integrity -------------------------------------------------------------

  [[nodiscard]] static IntegrityResult validateIntegrity(const Companion& companion, bool isInserting) {
    IntegrityResult result;
    forEachColumn([&](const auto& col, std::size_t) {
      if (auto failure = col.validate(col.of(companion), isInserting)) result.failures.push_back(std::move(*failure));
    });
    return result;
  }

  // Throws IntegrityError when the integrity test refuses the partial row;
  // for writers that check a whole batch before they write any of it.
  static void throwIfInvalid(const Companion& companion, bool inserting) {
    IntegrityResult result = validateIntegrity(companion, inserting);
    if (result.ok()) return;
    std::string message = toString(companion);
    for (const auto& f : result.failures) message += strCat("\n", f.describe());
    throw IntegrityError(message, std::move(result.failures));
  }

  // ---- reading ---------------------------------------------------------------

  // The select list of a join: every column as "<aliased>"."<col>" AS "<aliased>.<col>".
  [[nodiscard]] std::string selectColumns() const {
    std::string out;
    const std::string table = quoteSqlIdentifier(aliasedName());
    forEachColumn([&](const auto& col, std::size_t i) {
      if (i != 0) out += ", ";
      out += strCat(table, ".", quoteSqlIdentifier(col.sqlName()), " AS ",
                    quoteSqlIdentifier(strCat(aliasedName(), ".", col.sqlName())));
    });
    return out;
  }
  // "<sql name>" or "<sql name>" AS "<alias>".
  [[nodiscard]] std::string fromClause() const {
    std::string out = quoteSqlIdentifier(Def::kSqlName);
    if (!alias_.empty()) out += strCat(" AS ", quoteSqlIdentifier(alias_));
    return out;
  }

  // Maps the rows of one query: the labels are looked up once, then every
  // row is read by column index.
  class Reader {
   public:
    [[nodiscard]] Row read(const ResultRow& result) const {
      Row row{};
      sqlite3_stmt* stmt = result.statement();
      forEachColumn([&](const auto& col, std::size_t i) { col.of(row) = col.read(stmt, index_[i], Def::kSqlName); });
      return row;
    }
    // No row when every labelled value is NULL: an outer join without a match.
    [[nodiscard]] std::optional<Row> readOptional(const ResultRow& result) const {
      for (const int index : index_) {
        if (!result.isNull(index)) return read(result);
      }
      return std::nullopt;
    }

   private:
    friend class Table;
    std::array<int, kColumnCount> index_{};
  };

  // Without a prefix the labels are the SQL column names; with one,
  // "<prefix>.<column>".
  [[nodiscard]] static Reader reader(const Rows& rows, std::string_view prefix = {}) {
    return makeReader(rows.labels(), prefix);
  }
  [[nodiscard]] static Row map(const ResultRow& row, std::string_view prefix = {}) {
    return makeReader(row.labels(), prefix).read(row);
  }
  [[nodiscard]] static std::optional<Row> mapOptional(const ResultRow& row, std::string_view prefix = {}) {
    return makeReader(row.labels(), prefix).readOptional(row);
  }

  // SELECT of every column of this table; `tail` follows FROM (WHERE, ORDER BY, LIMIT).
  [[nodiscard]] std::vector<Row> select(std::string_view tail = {}, const SqlParams& params = {}) const {
    Rows rows = db_->query(selectSql(tail), params);
    return readAll(rows);
  }

  // The same query watched: its rows now and after every change of the
  // tables it reads (see watchQuery, also for `onlyRow`).
  [[nodiscard]] Stream<std::vector<Row>> watch(std::string_view tail = {}, SqlParams params = {},
                                               std::optional<WatchedRow> onlyRow = std::nullopt) const {
    return watchQuery<std::vector<Row>>(*db_, selectSql(tail), std::move(params), &Table::readAll, std::move(onlyRow));
  }

  // The row of `id` watched (none or one), narrowed by `andWhere` ("AND ...",
  // no parameters) when given. It names its row, so writes that name only
  // other rows of this table do not run it again.
  [[nodiscard]] Stream<std::vector<Row>> watchById(std::string id, std::string_view andWhere = {}) const {
    WatchedRow onlyRow{std::string(Def::kSqlName), id};
    return watch(strCat("WHERE \"id\" = ?", andWhere.empty() ? "" : " ", andWhere, " LIMIT 1"), {std::move(id)},
                 std::move(onlyRow));
  }

  // ---- writing ---------------------------------------------------------------

  // Integrity test, then INSERT of the set fields only. Answers the new rowid.
  std::int64_t insert(const Companion& companion) const {
    throwIfInvalid(companion, true);
    checkRanges(companion);
    const std::uint64_t mask = setMask(companion);
    StatementLease lease = db_->prepare(insertSql(mask));
    const int next = bindSet(lease.get(), companion, 1);
    (void)next;
    lease.run();
    const std::int64_t rowid = sqlite3_last_insert_rowid(lease.db());
    db_->reportWrite(Def::kSqlName, UpdateKind::kInsert, textIdOf(companion));
    return rowid;
  }

  // Integrity test (set fields only), then UPDATE of the set fields where
  // `where` holds; its "?" parameters come after the set fields. Answers the
  // number of changed rows. No set field: no SQL at all, and 0. The report
  // names no rows: updateById for one row.
  std::int64_t update(const Companion& companion, std::string_view where, const SqlParams& params = {}) const {
    throwIfInvalid(companion, false);
    checkRanges(companion);
    const std::uint64_t mask = setMask(companion);
    if (mask == 0) return 0;
    std::string sql = strCat("UPDATE ", quoteSqlIdentifier(Def::kSqlName), " SET ", setList(mask));
    if (!where.empty()) {
      sql += " WHERE ";
      sql += where;
    }
    StatementLease lease = db_->prepare(sql);
    const int next = bindSet(lease.get(), companion, 1);
    lease.bindAll(params, next);
    lease.run();
    const std::int64_t changed = sqlite3_changes64(lease.db());
    if (changed > 0) db_->reportWrite(Def::kSqlName, updateKind(mask));
    return changed;
  }

  // The same for the row whose "id" is `id` (bound without a copy): the
  // report names that row, unless the update gives it another id.
  std::int64_t updateById(const Companion& companion, std::string_view id) const {
    throwIfInvalid(companion, false);
    checkRanges(companion);
    const std::uint64_t mask = setMask(companion);
    if (mask == 0) return 0;
    StatementLease lease = db_->prepare(updateByIdSql(mask));
    const int next = bindSet(lease.get(), companion, 1);
    checkSqlite(lease.db(), sqlite3_bind_text64(lease.get(), next, id.data(), id.size(), SQLITE_STATIC, SQLITE_UTF8));
    lease.run();
    const std::int64_t changed = sqlite3_changes64(lease.db());
    if (changed > 0) {
      const bool movesId = (mask & idMask()) != 0;
      db_->reportWrite(Def::kSqlName, updateKind(mask), movesId ? std::nullopt : std::optional<std::string_view>(id));
    }
    return changed;
  }

  // DELETE where `where` holds; answers the number of deleted rows. The
  // report names no rows: deleteById for one row.
  std::int64_t deleteWhere(std::string_view where, const SqlParams& params = {}) const {
    std::string sql = strCat("DELETE FROM ", quoteSqlIdentifier(Def::kSqlName));
    if (!where.empty()) {
      sql += " WHERE ";
      sql += where;
    }
    const std::int64_t changed = db_->execute(sql, params);
    if (changed > 0) db_->reportWrite(Def::kSqlName, UpdateKind::kDelete);
    return changed;
  }

  // DELETE of the row whose "id" is `id`; the report names it.
  std::int64_t deleteById(std::string_view id) const {
    static const std::string sql = strCat("DELETE FROM ", quoteSqlIdentifier(Def::kSqlName), " WHERE \"id\" = ?");
    StatementLease lease = db_->prepare(sql);
    checkSqlite(lease.db(), sqlite3_bind_text64(lease.get(), 1, id.data(), id.size(), SQLITE_STATIC, SQLITE_UTF8));
    lease.run();
    const std::int64_t changed = sqlite3_changes64(lease.db());
    if (changed > 0) db_->reportWrite(Def::kSqlName, UpdateKind::kDelete, id);
    return changed;
  }

  // Inserts the whole row, or gives an existing row with the same key every
  // value of this one (NULLs included, so nothing stale survives).
  void upsert(const Row& row) const {
    throwIfInvalid(toCompanion(row), true);
    forEachColumn([&](const auto& col, std::size_t) { col.checkRange(col.of(row)); });
    StatementLease lease = db_->prepare(upsertSql());
    sqlite3_stmt* stmt = lease.get();
    forEachColumn([&](const auto& col, std::size_t i) {
      col.bind(stmt, static_cast<int>(i + 1), col.of(row));
      col.bind(stmt, static_cast<int>(kColumnCount + i + 1), col.of(row));
    });
    lease.run();
    db_->reportWrite(Def::kSqlName, UpdateKind::kInsert, textIdOf(toCompanion(row)));
  }

 private:
  static constexpr std::uint64_t kRowidBit = std::uint64_t{1} << 62;

  [[nodiscard]] std::string selectSql(std::string_view tail) const {
    std::string sql = strCat("SELECT * FROM ", fromClause());
    if (!tail.empty()) {
      sql += ' ';
      sql += tail;
    }
    return sql;
  }

  [[nodiscard]] static std::vector<Row> readAll(Rows& rows) {
    const Reader r = reader(rows);
    std::vector<Row> out;
    while (rows.next()) out.push_back(r.read(rows.row()));
    return out;
  }

  // The positions are looked up by label on a statement's first run only;
  // its later runs (a watched query's re-runs) find them kept on it.
  static Reader makeReader(const LabelIndex& labels, std::string_view prefix) {
    Reader r;
    // The table's column descriptors, one object per table, name its positions.
    const void* key = &Def::columns();
    if (const std::vector<int>* known = labels.positions(key, prefix)) {
      std::copy(known->begin(), known->end(), r.index_.begin());
      return r;
    }
    std::string label;
    forEachColumn([&](const auto& col, std::size_t i) {
      if (prefix.empty()) {
        label.assign(col.sqlName());
      } else {
        label.assign(prefix);
        label += '.';
        label += col.sqlName();
      }
      const int index = labels.find(label);
      if (index < 0) throw InvalidDataError(strCat("В результате запроса нет столбца ", label));
      r.index_[i] = index;
    });
    labels.keepPositions(key, prefix, std::vector<int>(r.index_.begin(), r.index_.end()));
    return r;
  }

  static void checkRanges(const Companion& companion) {
    forEachColumn([&](const auto& col, std::size_t) {
      const auto& value = col.of(companion);
      if (value.present()) col.checkRange(value.value());
    });
  }

  // Only an update of a key can set off the ON UPDATE actions of the rows
  // that refer to it; any other leaves them as they are.
  static UpdateKind updateKind(std::uint64_t mask) {
    return (mask & keyMask()) != 0 ? UpdateKind::kKeyUpdate : UpdateKind::kUpdate;
  }

  // The "id" column, when the table's ids are text: the ones a report names.
  static std::uint64_t idMask() {
    static const std::uint64_t kMask = [] {
      std::uint64_t mask = 0;
      forEachColumn([&](const auto& col, std::size_t i) {
        if (col.sqlName() == "id") mask |= std::uint64_t{1} << i;
      });
      return mask;
    }();
    return kMask;
  }

  // The id a write of `companion` names: its text "id" when set. A table
  // with numbered ids, or an id left to its default, names none.
  static std::optional<std::string_view> textIdOf(const Companion& companion) {
    std::optional<std::string_view> id;
    forEachColumn([&](const auto& col, std::size_t) {
      using Col = std::remove_cvref_t<decltype(col)>;
      if constexpr (std::is_same_v<typename Col::FieldType, std::string> && !Col::kHasConverter) {
        if (col.sqlName() == "id" && col.of(companion).present()) id = col.of(companion).value();
      }
    });
    return id;
  }

  // The columns other rows may refer to: the id and every unique column.
  static std::uint64_t keyMask() {
    static const std::uint64_t kMask = [] {
      std::vector<std::string> keys = {"id"};
      if constexpr (requires { Def::uniqueKeys(); }) {
        for (const auto& key : Def::uniqueKeys()) keys.insert(keys.end(), key.begin(), key.end());
      }
      std::uint64_t mask = 0;
      forEachColumn([&](const auto& col, std::size_t i) {
        if (std::find(keys.begin(), keys.end(), col.sqlName()) != keys.end()) mask |= std::uint64_t{1} << i;
      });
      return mask;
    }();
    return kMask;
  }

  static std::uint64_t setMask(const Companion& companion) {
    std::uint64_t mask = 0;
    forEachColumn([&](const auto& col, std::size_t i) {
      if (col.of(companion).present()) mask |= std::uint64_t{1} << i;
    });
    if constexpr (kHasRowid) {
      if (companion.rowid.present()) mask |= kRowidBit;
    }
    return mask;
  }

  static int bindSet(sqlite3_stmt* stmt, const Companion& companion, int index) {
    forEachColumn([&](const auto& col, std::size_t) {
      const auto& value = col.of(companion);
      if (value.present()) col.bind(stmt, index++, value.value());
    });
    if constexpr (kHasRowid) {
      if (companion.rowid.present()) checkSqlite(sqlite3_db_handle(stmt), sqlite3_bind_int64(stmt, index++, companion.rowid.value()));
    }
    return index;
  }

  // "<col> = ?, ..." of the set fields, made once per set.
  const std::string& setList(std::uint64_t mask) const {
    auto it = setList_.find(mask);
    if (it != setList_.end()) return it->second;
    std::string list;
    forEachColumn([&](const auto& col, std::size_t i) {
      if ((mask & (std::uint64_t{1} << i)) == 0) return;
      if (!list.empty()) list += ", ";
      list += strCat(quoteSqlIdentifier(col.sqlName()), " = ?");
    });
    if (mask & kRowidBit) list += strCat(list.empty() ? "" : ", ", "\"rowid\" = ?");
    return setList_.emplace(mask, std::move(list)).first->second;
  }

  const std::string& updateByIdSql(std::uint64_t mask) const {
    auto it = updateByIdSql_.find(mask);
    if (it != updateByIdSql_.end()) return it->second;
    std::string sql = strCat("UPDATE ", quoteSqlIdentifier(Def::kSqlName), " SET ", setList(mask), " WHERE \"id\" = ?");
    return updateByIdSql_.emplace(mask, std::move(sql)).first->second;
  }

  // The text of an INSERT depends only on which fields are set: made once per set.
  const std::string& insertSql(std::uint64_t mask) const {
    auto it = insertSql_.find(mask);
    if (it != insertSql_.end()) return it->second;
    std::string sql = strCat("INSERT INTO ", quoteSqlIdentifier(Def::kSqlName));
    if (mask == 0) {
      sql += " DEFAULT VALUES";
    } else {
      std::string names;
      std::string marks;
      forEachColumn([&](const auto& col, std::size_t i) {
        if ((mask & (std::uint64_t{1} << i)) == 0) return;
        if (!names.empty()) {
          names += ", ";
          marks += ", ";
        }
        names += quoteSqlIdentifier(col.sqlName());
        marks += '?';
      });
      if (mask & kRowidBit) {
        names += strCat(names.empty() ? "" : ", ", "\"rowid\"");
        marks += strCat(marks.empty() ? "" : ", ", "?");
      }
      sql += strCat(" (", names, ") VALUES (", marks, ")");
    }
    return insertSql_.emplace(mask, std::move(sql)).first->second;
  }

  static const std::string& upsertSql() {
    static const std::string sql = [] {
      std::string names;
      std::string marks;
      std::string sets;
      forEachColumn([&](const auto& col, std::size_t i) {
        const std::string name = quoteSqlIdentifier(col.sqlName());
        names += strCat(i != 0 ? ", " : "", name);
        marks += i != 0 ? ", ?" : "?";
        sets += strCat(i != 0 ? ", " : "", name, " = ?");
      });
      return strCat("INSERT INTO ", quoteSqlIdentifier(Def::kSqlName), " (", names, ") VALUES (", marks,
                    ") ON CONFLICT (", quoteSqlIdentifier("id"), ") DO UPDATE SET ", sets);
    }();
    return sql;
  }

  Database* db_;
  std::string alias_;
  mutable std::unordered_map<std::uint64_t, std::string> insertSql_;
  mutable std::unordered_map<std::uint64_t, std::string> setList_;
  mutable std::unordered_map<std::uint64_t, std::string> updateByIdSql_;
};

}  // namespace klemvora
