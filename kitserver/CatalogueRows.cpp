/*
 * Spells every SELECT that reads the catalogue for both SQL dialects and hands out the finished
 * set; AssembleCatalogue and AssembleMediation read the rows by column number, so the column order
 * here is part of their contract.
 */
#include "kitserver/CatalogueRows.h"

namespace kitserver {

// For the projects, id is read as column 0, name as 1 and the settings from 2 on: a column added
// or moved here must move there too.
CatalogueStatements::CatalogueStatements(SqlDialect d)
    : projects(Spelled(
          "SELECT id, name, brand, category, signature_sha256, test_ads, show_ads, show_cross_promo, enable_log,"
          " campaign_type, campaign_override FROM projects ORDER BY id",
          d)),
      releases(Spelled("SELECT platform, store_url FROM releases WHERE project = ?1", d)),
      placements(Spelled("SELECT platform, placement, placement_type, use FROM placements WHERE project = ?1"
                         " ORDER BY platform, position",
                         d)),
      promotions(Spelled("SELECT promoted FROM promotions WHERE project = ?1 ORDER BY position", d)),
      promoTexts(Spelled("SELECT message FROM promo_texts WHERE project = ?1 ORDER BY position", d)),
      creatives(Spelled("SELECT ad_type, file_link FROM creatives WHERE project = ?1 ORDER BY position", d)),
      secret(Spelled("SELECT secret FROM analytics_secrets WHERE project = ?1", d)),
      banners(Spelled("SELECT platform, banner_size, banner_position FROM banners WHERE project = ?1 ORDER BY position",
                      d)),
      identifiers(Spelled("SELECT platform, network, ad_key FROM identifiers WHERE project = ?1 ORDER BY position", d)) {
}

const CatalogueStatements& CatalogueSql(SqlDialect dialect) {
  // Function-local statics are built once, even with several threads calling, and stay at one
  // address afterwards.
  static const CatalogueStatements sqlite(SqlDialect::Sqlite);
  static const CatalogueStatements postgres(SqlDialect::Postgres);
  return dialect == SqlDialect::Sqlite ? sqlite : postgres;
}

}  // namespace kitserver
