// Glicko-2 as its author published it ("Example of the Glicko-2 system"): the steps below are
// numbered as there. Bounds on the deviation and on the games' information keep every figure
// finite whatever the results.
#include "model/Rating.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// The least information a period's games are taken to carry (step 3's sum). Reached only when
// every opponent is thousands of points away, where the logistic's slope rounds to nothing; it
// keeps the variance and the improvement finite.
constexpr double MIN_INFORMATION = 1e-12;
// Bounds on the volatility's iteration (step 5); it converges in a few dozen steps.
constexpr int MAX_BRACKET_STEPS = 10000;
constexpr int MAX_ILLINOIS_STEPS = 1000;

double g(double phi) {
  return 1.0 / std::sqrt(1.0 + 3.0 * phi * phi / (std::numbers::pi * std::numbers::pi));
}

double expected(double mu, double mu_j, double g_j) {
  return 1.0 / (1.0 + std::exp(-g_j * (mu - mu_j)));
}

// Step 6 for periods periods at once, on the Glicko-2 scale: phi grown to sqrt(phi² + k·sigma²),
// no further than phi_max (and never shrunk by the bound).
double grown(double phi, double sigma, double periods, double phi_max) {
  if (periods <= 0 || phi >= phi_max) return phi;
  return std::min(std::sqrt(phi * phi + periods * sigma * sigma), phi_max);
}

// Step 5: the new volatility, by the Illinois algorithm on f.
double new_volatility(double phi, double sigma, double v, double delta, double tau,
                      double tolerance) {
  const double a = std::log(sigma * sigma);
  const double phi2 = phi * phi;
  const double delta2 = delta * delta;
  const auto f = [&](double x) {
    const double ex = std::exp(x);
    const double d = phi2 + v + ex;
    return ex * (delta2 - phi2 - v - ex) / (2.0 * d * d) - (x - a) / (tau * tau);
  };
  double A = a;
  double B;
  if (delta2 > phi2 + v) {
    B = std::log(delta2 - phi2 - v);
  } else {
    int k = 1;
    while (f(a - k * tau) < 0 && k < MAX_BRACKET_STEPS) ++k;
    B = a - k * tau;
  }
  double fA = f(A);
  double fB = f(B);
  for (int step = 0; std::abs(B - A) > tolerance && step < MAX_ILLINOIS_STEPS; ++step) {
    if (fB == fA) break;  // flat: C would not be defined
    const double C = A + (A - B) * fA / (fB - fA);
    const double fC = f(C);
    if (fC * fB <= 0) {
      A = B;
      fA = fB;
    } else {
      fA /= 2;
    }
    B = C;
    fB = fC;
  }
  return std::exp(A / 2);
}

}  // namespace

RatingState sit_out(const RatingState& state, double periods, const RatingSettings& settings) {
  RatingState out = state;
  out.deviation = settings.scale * grown(state.deviation / settings.scale, state.volatility,
                                         periods, settings.max_deviation / settings.scale);
  return out;
}

RatingState rate_period(const RatingState& before, std::span<const RatingGame> games,
                        const RatingSettings& settings) {
  if (games.empty()) return sit_out(before, 1, settings);
  // Step 2: onto the Glicko-2 scale.
  const double scale = settings.scale;
  const double phi_max = settings.max_deviation / scale;
  const double mu = (before.rating - settings.initial_rating) / scale;
  const double phi = before.deviation / scale;
  const double sigma = before.volatility;
  // Steps 3 and 4: the estimated variance and the improvement.
  double information = 0;
  double improvement = 0;
  for (const RatingGame& game : games) {
    const double mu_j = (game.opponent.rating - settings.initial_rating) / scale;
    const double g_j = g(game.opponent.deviation / scale);
    const double e = expected(mu, mu_j, g_j);
    information += g_j * g_j * e * (1 - e);
    improvement += g_j * (game.score - e);
  }
  const double v = 1.0 / std::max(information, MIN_INFORMATION);
  const double delta = v * improvement;
  // Step 5.
  const double sigma_new = new_volatility(phi, sigma, v, delta, settings.tau, settings.tolerance);
  // Steps 6 and 7.
  const double phi_star = grown(phi, sigma_new, 1, phi_max);
  const double phi_new = 1.0 / std::sqrt(1.0 / (phi_star * phi_star) + 1.0 / v);
  const double mu_new = mu + phi_new * phi_new * improvement;
  // Step 8: back onto the familiar scale.
  return {scale * mu_new + settings.initial_rating, scale * phi_new, sigma_new};
}

int RatingBook::add_map(std::span<const RatingEntry> entries) {
  struct Player {
    std::int64_t person;
    long long frags;
    const std::string* team;
    RatingState before;
  };
  const int period = periods();
  std::vector<Player> map;
  std::unordered_map<std::int64_t, std::size_t> seat;
  for (const RatingEntry& entry : entries) {
    const auto [at, added] = seat.try_emplace(entry.person, map.size());
    if (!added) {
      long long& frags = map[at->second].frags;
      if (__builtin_add_overflow(frags, entry.frags, &frags)) {
        frags = entry.frags > 0 ? std::numeric_limits<long long>::max()
                                : std::numeric_limits<long long>::min();
      }
      continue;
    }
    RatingState before{settings_.initial_rating, settings_.initial_deviation,
                       settings_.initial_volatility};
    if (const auto found = history_.find(entry.person); found != history_.end()) {
      const Step& last = found->second.back();
      before = sit_out(last.state, period - 1 - last.period, settings_);
    }
    map.push_back({entry.person, entry.frags, &entry.team, before});
  }
  // Every player is rated against the others' ratings before the map, so all are worked out
  // before any is kept.
  std::vector<RatingState> after;
  after.reserve(map.size());
  std::vector<RatingGame> games;
  for (const Player& player : map) {
    games.clear();
    for (const Player& other : map) {
      if (&other == &player) continue;
      if (!player.team->empty() && *player.team == *other.team) continue;
      const double score = player.frags > other.frags    ? 1.0
                           : player.frags == other.frags ? 0.5
                                                         : 0.0;
      games.push_back({other.before, score});
    }
    after.push_back(rate_period(player.before, games, settings_));
  }
  std::vector<std::int64_t>& persons = players_.emplace_back();
  persons.reserve(map.size());
  for (std::size_t i = 0; i < map.size(); ++i) {
    history_[map[i].person].push_back({period, after[i]});
    persons.push_back(map[i].person);
  }
  return period;
}

void RatingBook::truncate(int period) {
  period = std::max(period, 0);
  while (periods() > period) {
    for (const std::int64_t person : players_.back()) {
      const auto found = history_.find(person);
      found->second.pop_back();  // his last step is this period's: one a map
      if (found->second.empty()) history_.erase(found);
    }
    players_.pop_back();
  }
}

std::optional<RatingState> RatingBook::as_of(std::int64_t person, int period) const {
  const auto found = history_.find(person);
  if (found == history_.end()) return std::nullopt;
  const std::vector<Step>& steps = found->second;
  const auto after = std::upper_bound(steps.begin(), steps.end(), period,
                                      [](int p, const Step& step) { return p < step.period; });
  if (after == steps.begin()) return std::nullopt;
  const Step& last = *(after - 1);
  return sit_out(last.state, static_cast<double>(period) - last.period, settings_);
}

const std::vector<RatingBook::Step>& RatingBook::history(std::int64_t person) const {
  static const std::vector<Step> none;
  const auto found = history_.find(person);
  return found == history_.end() ? none : found->second;
}
