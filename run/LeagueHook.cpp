// Where the league's pages join the run: a run of a league's site ends here.
#include "run/Season.h"

void league_updated(const LeagueSite& league) {
  // The league page is not written yet: its writer reads the whole league through
  // league.connection, in the schema league.schema, for the site league.id.
  (void)league;
}
