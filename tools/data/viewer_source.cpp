// The viewer's text, as plain lines of at most 30 characters, so that the ink keeps the
// same margin on both sides (the widest line ends at column 310, 9 pixels from the edge,
// as the first glyph starts 9 in). The first line is never shown: the viewer starts with
// the second. The font has no apostrophe, question mark, at sign or quotes, so the text
// does without them, as sceners wrote: "dont", "its". The addresses are made up; the
// board's number is in the numbering Finland left in 1996.
#include "tools/data/viewer_text.h"

const std::string_view ViewerSourceText = R"(LUMBO BY KAAMOS KNIGHTS 1995

     KAAMOS KNIGHTS PRESENT
            LUMBO

  our first intro, released at
 REVONTULI PARTY 95, Rovaniemi
       27-29 December 1995
 (the same days as the big one
 in Denmark, we know. A ferry
 to Jutland costs a Gus.)

 FINAL VERSION: we came 3rd
 of 11 in the intro compo.
 Kiitos for every vote!

 Up and Down: a line at a time
 Page Up, Page Down: a page
 Escape: on to the credits

------------------------------
           MOI ALL
------------------------------

Zub at the keyboard. Its four
in the morning, the compo
deadline is at ten and the
party hall smells of wet socks
and pizza. Outside its minus
31, and the sun was up for an
hour and a half today, low in
the south over the river. We
didnt miss much daylight
making this.

Yes, its our first one. Yes,
we know the logo came out a
bit wobbly. No, we dont care.
We had fun and thats what the
scene is about.

------------------------------
         THE KNIGHTS
------------------------------

 ZUB ....... code, this text
 TARVIK 7 ........ music, sfx
 QUANDELOR ......... graphics
 PAKKANEN .. swapping, moral
                      support

------------------------------
          THE CODE
------------------------------

Turbo Pascal 7 with a lot of
inline asm, all in mode 13h.
The logo goes first, with its
blurred trail done in one pass
a frame. Then the mosaic, then
the noise that settles into
the picture you are reading
this on. No 3d, no vectors,
sorry, we ran out of nights.
It wants a 486 with an FPU.
The tune plays through MIDAS,
kiitos to its authors.

Tested on: 486DX2-66 with a
GUS MAX, 486DX-33 with an
SB16, and Pakkanens 386DX-40
plus a 387: slow in the mosaic
but it gets there.

If it crashes on your Gus,
tell us. If it crashes on your
SB clone, buy a Gus.

------------------------------
         THE PICTURES
------------------------------

Quandelor drew the planet with
the rings in Deluxe Paint, a
pixel at a time, over three
weekends and one sick day. The
one behind this text is our
kota on the fell with the
revontulet above it. Yes, it
really looks like that here.

------------------------------
           THE TUNE
------------------------------

Tarvik 7 tracked it in Scream
Tracker 3: A minor, 132 bpm,
sixteen channels, every sample
cut by hand from his synth and
his brothers drum machine.
Wait for the last chorus: it
lifts with a second tune and
a chip arpeggio, and after the
outro it jumps back into the
verse so you can keep reading.
Turn it up!

------------------------------
        MEMBERS WANTED
------------------------------

 A musician with a Gus, who
 knows what a volume column
 is for. Tarvik 7 wants a
 rival.

 A swapper with a fast modem
 and a big stamp budget, so
 Pakkanen can sleep.

 Coders and graphicians too,
 if you live north of Oulu
 and own warm socks.

------------------------------
          CONTACT US
------------------------------

Mail us to swap or to greet,
send disks and IRCs:

 KAAMOS KNIGHTS
 c.o. Pakkanen
 Poste Restante
 96100 Rovaniemi
 FINLAND

 or by FidoNet netmail:
 Pakkanen, 2:221/317.4

Call our board, open at night:

 FROSTBITE BBS
 +358-60-318 472
 (960) 318 472 in Finland
 node 1 28800, node 2 14400
 open 22 to 07 every night
 log in as GUEST, ask sysop
 Pakkanen for the KAAMOS area

------------------------------
      PERSONAL MESSAGES
------------------------------

 Zub: Jani, I still have your
 Gus. Come and get it or it
 becomes mine at Easter.

 Tarvik 7: Mum, thanks for the
 coffee and for not pulling
 the modem cable this time.

 Quandelor: Mikko of LAKESIDE
 LEGION, your last picture was
 better than mine. I hate you.

 Pakkanen: to all who sent us
 disks: your mail is coming,
 stamps cost money.

------------------------------
          GREETINGS
------------------------------

Paljon terveisiä to:

 SAUNA VECTORS - nice diskmag!
 TUNDRA TAPES - more tunes!
 LAKESIDE LEGION
 POLAR PULSE
 HYPERFROST
 SYNTAX TERROR
 MAGNETIC NORTH
 DIGITAL REINDEER
 THE COLDCODERS
 OCTAVE SIX
 VORTEX ARTS
 NORDIC NIGHTMARE
 all on FROSTBITE BBS

Hallo nach Köln an die Jungs
von BITMÄUSE und ELEKTROKATZE.
Bis zur nächsten Party!

Hälsningar till FJÄLLBYTE och
NORRSKEN DESIGN i Kiruna!

...and all we forgot!

No greets to the lamer who
stole the party network cable.

------------------------------
         A LAST WORD
------------------------------

No one was paid, no one slept
and nobody got hurt, except
for the keyboard. If you liked
it, copy it to your friends.
If you didnt, copy it anyway.

Press Escape when ready.

    Kiitos ja hyvää yötä!

 zub, tarvik 7, quandelor and
  pakkanen of KAAMOS KNIGHTS
     Rovaniemi, Dec 1995

------------------------------













 So you scrolled all the way
 down here. Respect.

 Zub owes Quandelor a pizza
 for every frame of that logo,
 and Tarvik 7 has a crush on
 the girl at the party bar.
 We said nothing.

 (the end, for real this time)
)";
