// The viewer's text, as plain lines of at most 31 characters. The first line is never
// shown: the viewer starts with the second. The font has no apostrophe, question mark,
// slash or quotes, so the text does without them.
#include "tools/data/viewer_text.h"

const std::string_view ViewerSourceText = R"(LUMBO BY KAAMOS KNIGHTS 1996

      KAAMOS KNIGHTS PRESENT
             LUMBO

Hello there, and welcome to
our very first intro! Grab a
cup of coffee, lean back and
read on.

 Up and Down: a line at a time
 Page Up, Page Down: a page
 Escape: on to the credits

-------------------------------
         WHAT IS THIS
-------------------------------

Lumbo is a small intro made in
the long polar night, when the
sun did not rise for weeks and
the only light outside came
from the sky.

Three of us made it on one old
486 in a cold back room, on a
lot of coffee and even more
pulla. You get a throbbing
logo, a mosaic, a picture that
comes out of the noise, two
bars of metal and this text.
All of it in 320 x 200 and 256
colours.

-------------------------------
         THE PICTURES
-------------------------------

Quandelor drew the sunset over
the lake, with the pines and
the birds. The mosaic builds it
up from four big blocks.

Then our golden logo, pulsing
like a heart and leaving a glow
behind it on the way.

And behind this text: the
revontulet, northern lights
over a snowy fell, and a log
cabin with its lamps lit. That
is the view from our window,
more or less. The real cabin is
smaller and the real coffee is
stronger.

-------------------------------
          THE MUSIC
-------------------------------

Tarvik 7 wrote the tune in A
minor, 132 beats a minute, on
thirteen channels. Wait for the
breakdown and the big build-up
into the last chorus, and turn
your speakers up!

-------------------------------
          GREETINGS
-------------------------------

Paljon terveisiä to:

 SAUNA VECTORS - nice diskmag!
 TUNDRA TAPES - more tunes!
 THE BLUE HAMSTERS
 LAKESIDE LEGION
 NEON MOOSE - see you at the
   next party
 PIXEL PORRIDGE
 KRAKEN COAST

Hallo nach Köln an die Jungs
von BITMÄUSE. Bis bald!

Hälsningar till FJÄLLBYTE!

-------------------------------
         A LAST WORD
-------------------------------

No one was paid, no one slept
and nobody got hurt, except for
the keyboard. If you liked it,
copy it to your friends. If you
did not, copy it anyway.

Press Escape when ready.

     Kiitos ja hyvää yötä!

  zub, tarvik 7 and quandelor
   of KAAMOS KNIGHTS, 1996

-------------------------------
)";
