#pragma once
// The saddlepoint laws of the members of one block (a sample tested against a
// source at one class) on data where every member lacks only a few of the
// block's markers, as SNP data do: the block's centred cumulant generating
// function is expanded in Taylor series about a few points, once, and each
// member's K is the block's less that of the markers it lacks. A member's
// searches then cost what its missing markers cost, not what its markers do.
//
// The expansions are used within a reach well inside the disc where K is
// analytic (no outcome weight sum vanishes for |Im t| < pi / range, range the
// widest spread of a marker's terms), where the series' remainder lies about
// nine orders below the value; the searches and the Lugannani-Rice formula are
// those of saddlepoint.h.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "analytic/saddlepoint.h"

namespace ostrel {

inline constexpr std::size_t kExpansionOrder = 8;

// The centred K of a list of markers (K(t) - t mean) and its first
// kExpansionOrder derivatives at t.
struct CumulantExpansion {
  double t = 0.0;
  std::array<double, kExpansionOrder + 1> derivatives{};
};

// Over every marker of `parts`, in marker order.
CumulantExpansion expandCumulants(const SaddlepointParts& parts, double t);

// K and its first three derivatives at t from the series about expansion.t.
CentredCumulants expandedCumulants(const CumulantExpansion& expansion, double t);

// A block: its markers' parts, the law over all of them, and the expansions
// found so far (the members of a block are taken in order by one thread, so
// which expansions exist depends on the data alone).
struct BlockSaddlepoint {
  const SaddlepointParts* parts = nullptr;
  SaddlepointLaw whole;  // saddlepointLaw(parts, every marker)
  double third = 0.0;    // the third cumulant at t = 0, summed over the markers
  double magnitude = 0.0;
  double reach = 0.0;  // the farthest from its point an expansion is used
  std::vector<CumulantExpansion> expansions;
  std::vector<double> weights;  // room for one marker's outcomes
};

BlockSaddlepoint blockSaddlepoint(const SaddlepointParts& parts);

// One member: its law's summary (the block's less its missing markers'; no
// markers, see CumulantsAt) and the positions of the markers it lacks. Kept
// from member to member, so its vector is reused.
struct MemberSaddlepoint {
  SaddlepointLaw law;
  std::vector<std::size_t> missing;  // positions in parts->markers, ascending
  // The member's own series about the block's points it has needed so far:
  // the block's less the missing markers', each found once.
  struct Expansion {
    std::size_t point = 0;  // in block.expansions
    CumulantExpansion series;
  };
  std::vector<Expansion> expansions;
};

// Makes `member` the member of `block` lacking the markers `missing`.
void setMember(const BlockSaddlepoint& block, std::span<const std::size_t> missing, MemberSaddlepoint& member);

// The member's centred cumulants at t: the block's from the nearest expansion
// (a new one at t when none reaches it) less those of the missing markers.
CentredCumulants memberCumulants(BlockSaddlepoint& block, MemberSaddlepoint& member, double t);

}  // namespace ostrel
