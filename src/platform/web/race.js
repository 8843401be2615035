// SPDX-License-Identifier: MIT
// Races on the page: a shared run's best game, or a best game kept in this browser, raced on its
// own slope against its ghost, and today's slope. The program races (--race, --daily); this
// module turns the page's address into those options and offers the ways to them:
//
//   index.html#race=slope-run:...   races the best game of the link's run (?game=N: its Nth)
//   index.html?race=N               races the Nth best game kept here, the game its replay keeps
//   index.html?daily                today's slope
//
// A race's recording holds the run it raced: "Share this run" of a race makes a link whose
// playback shows the ghost again, on the page and in the terminal alike.

const kRaceMark = '#race=';
const kRunMark = '#run=';
// The page's own address, which every address it offers starts with.
const page_address = location.href.split('#')[0].split('?')[0];

// The program's options for what the page's address asks: a race, today's slope, or nothing.
export function race_arguments(query) {
  const at = location.hash.indexOf(kRaceMark);
  if (at >= 0) {
    const args = ['--race', location.hash.slice(at + kRaceMark.length)];
    if (query.get('game') !== null) args.push('--game', query.get('game'));
    return args;
  }
  if (query.get('race') !== null) return ['--race', 'best:' + query.get('race')];
  if (query.has('daily')) return ['--daily'];
  return [];
}

// The address that races the run of `link`, a page's #run= link; null for another address.
export function race_address(link) {
  const at = link.indexOf(kRunMark);
  return at < 0 ? null : page_address + kRaceMark + link.slice(at + kRunMark.length);
}

// "Race this run" on the last screen of a shared run's playback.
export function offer_race(link) {
  const address = race_address(link);
  const offer = document.getElementById('race-this-run');
  if (address === null || offer === null) return;
  offer.href = address;
  offer.hidden = false;
}

// A button that races the `rank`th best game kept here, for the line of the table it stands on.
export function race_button(rank) {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = 'Race ' + rank;
  button.dataset.race = rank;
  button.addEventListener('click', () => { location.href = page_address + '?race=' + rank; });
  return button;
}

// "Today's slope": the page again, on the slope every player has today.
export function start_races() {
  const daily = document.getElementById('daily');
  if (daily !== null) daily.href = page_address + '?daily';
}
