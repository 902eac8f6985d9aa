# Who the game is and who answers for it, and the date of this release. The
# upstream tarball (git archive of the release's tag, as uscan makes it)
# carries no debian/, so they are set here, for every build.
# debian/control (Maintainer, Homepage, X-Appstream-Id) and the top entry
# of debian/changelog (the version and its date), which Debian's tools read
# as they stand, say them again: where debian/ is there, install.cmake stops
# the configure step when the two disagree. doc/releasing.md says what to
# change for a release.
set(GOURDFRAY_MAINTAINER "The Gourdfray authors <gourdfray@example.org>")
set(GOURDFRAY_HOMEPAGE "https://gourdfray.example.org")
set(GOURDFRAY_APP_ID "org.example.gourdfray")
set(GOURDFRAY_RELEASE_DATE "2026-12-23")
