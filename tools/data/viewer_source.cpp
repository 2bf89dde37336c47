// The viewer's text, as plain lines of at most 31 characters. The first line is never
// shown: the viewer starts with the second. The font has no apostrophe, question mark,
// slash or quotes, so the text does without them.
#include "tools/data/viewer_text.h"

const std::string_view ViewerSourceText = R"(THE FIRST LINE IS NEVER SHOWN

         WELCOME BACK!

What you have just seen is a
modern port of a short PC intro
from the nineties: a throbbing
logo, a mosaic, a picture that
settles out of noise, two bars
and this page of text. It all
runs in 320 x 200 pixels with
256 colours, to an S3M tune.

-------------------------------
         HOW TO READ
-------------------------------

 Up and Down arrows: one line
 Page Up, Page Down: 14 lines
 Escape: on to the credits

Hold a key to keep scrolling.
The page keeps going as long as
you like; the music plays on.

-------------------------------
        ABOUT THIS PORT
-------------------------------

The port is written in C++20.
Each scene is its own file, and
all of them draw on a 320x200
page of palette indices, just
as on the PC. A small layer
stands in for the VGA, keyboard
and timer: SDL2 shows the page
in a window (or a test runs it
headless), and libopenmpt plays
the music.

Timing follows the old show:
the first two scenes wait for
the song, the bars move once a
screen refresh (70 Hz), and
this page waits 250 time units
a frame, 18 frames a second.

-------------------------------
     100% HOME MADE PIXELS
-------------------------------

Nothing from the original files
is used. Every picture here is
made by our own code, the same
bytes on every build:

 - the sunset of the mosaic
 - the chrome logo, its glow
 - the moon over still water
   behind this text (mirrored)
 - the metal bars of the frame
 - the font, drawn letter by
   letter as text art

The font has A to Z, Ä and Ö,
the figures 0 to 9, and signs:
. , : ; - + ! % ( ) and _
Each letter is 10 x 10 pixels;
M and W get 2 pixels more.
Text is not painted in colour:
the ink lifts the picture under
it to a lighter tint of itself.

-------------------------------
       MAKE YOUR OWN SHOW
-------------------------------

The tool show-data builds the
data files. It can also pack
five indexed PNG pictures into
data.dat, unpack them again and
inspect an archive record by
record. Your own text goes in
with 31 characters a line. Put
the files next to the program.

-------------------------------
           THANKS
-------------------------------

To the makers of the old show,
whose names close this one.
To everyone who kept the old PC
tricks alive: mode 13h, the VGA
palette and the retrace wait.
And to you, for reading on!

Press Escape when ready.

     HYVÄÄ YÖTÄ! (GOOD NIGHT)

-------------------------------
)";
