#pragma once
// The catalogue read back from its tables the same way by both backends: one
// statement for each table (SqlDialect.h) and one assembly of their rows
// into projects.
#include <cstdint>
#include <optional>
#include <string>

#include "kitserver/SqlDialect.h"
#include "kitserver/Storage.h"

namespace kitserver {

// The texts stay where they are for the life of the process: connections
// cache statements by address.
struct CatalogueStatements {
  explicit CatalogueStatements(SqlDialect dialect);
  CatalogueStatements(const CatalogueStatements&) = delete;
  CatalogueStatements& operator=(const CatalogueStatements&) = delete;

  std::string projects;  // every project, without parameters
  // Of project ?1:
  std::string releases, placements, promotions, promoTexts, creatives, secret, banners, identifiers;
};
const CatalogueStatements& CatalogueSql(SqlDialect dialect);

// `run(sql, project, row)` runs one of `sql`'s statements, with `project` as
// ?1 unless it is nullopt, and calls row(r) for each row r, which answers
// Int32(column), Text(column), Bool(column) and Digest(column).
template <class Run>
MediationValues AssembleMediation(const CatalogueStatements& sql, std::int32_t project, Run&& run) {
  MediationValues values;
  run(sql.banners, project, [&](const auto& r) {
    values.banners.push_back({static_cast<Platforms>(r.Int32(0)), r.Int32(1), r.Int32(2)});
  });
  run(sql.identifiers, project, [&](const auto& r) {
    values.identifiers.push_back({static_cast<Platforms>(r.Int32(0)), r.Text(1), r.Text(2)});
  });
  return values;
}

// Run it inside one read transaction: the catalogue of one moment.
template <class Run>
Catalogue AssembleCatalogue(const CatalogueStatements& sql, Run&& run) {
  Catalogue catalogue;
  run(sql.projects, std::nullopt, [&](const auto& r) {
    Project p;
    p.project = r.Int32(0);
    p.name = r.Text(1);
    ReadProjectSettings(r, 2, p);
    catalogue.projects.push_back(std::move(p));
  });
  for (Project& p : catalogue.projects) {
    run(sql.releases, p.project,
        [&](const auto& r) { p.stores[static_cast<Platforms>(r.Int32(0))] = r.Text(1); });
    run(sql.placements, p.project, [&](const auto& r) {
      p.placements[static_cast<Platforms>(r.Int32(0))].push_back(
          {static_cast<PlacementNames>(r.Int32(1)), static_cast<PlacementTypes>(r.Int32(2)), r.Int32(3)});
    });
    run(sql.promotions, p.project, [&](const auto& r) { p.promotes.push_back(r.Int32(0)); });
    run(sql.promoTexts, p.project, [&](const auto& r) { p.promoTexts.push_back(r.Text(0)); });
    run(sql.creatives, p.project,
        [&](const auto& r) { p.creatives.push_back({static_cast<AdTypes>(r.Int32(0)), r.Text(1)}); });
    run(sql.secret, p.project, [&](const auto& r) { p.analyticsSecret = r.Text(0); });
    MediationValues m = AssembleMediation(sql, p.project, run);
    p.banners = std::move(m.banners);
    p.identifiers = std::move(m.identifiers);
  }
  return catalogue;
}

}  // namespace kitserver
