<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>Glossary</name>
    <message>
        <source>Sky Quality Meter: the zenith sky brightness of the site in mag/arcsec², higher meaning darker. About 21.5 is a genuinely dark site, 18 a town centre.</source>
        <translation>Sky Quality Meter: die Himmelshelligkeit des Standorts im Zenit in mag/arcsec², höhere Werte bedeuten dunkler. Etwa 21,5 ist ein wirklich dunkler Standort, 18 eine Innenstadt.</translation>
    </message>
    <message>
        <source>TALIX is the exposure model behind the window assessment: it tells for each filter line when the sky is dark enough to collect useful signal. CORVANE plans and judges with the same model offline, knowing where the sun, the moon and the target are and nothing about the weather.</source>
        <translation>TALIX ist das Belichtungsmodell hinter der Fensterbewertung: Es sagt für jede Filterlinie, wann der Himmel dunkel genug ist, um brauchbares Signal zu sammeln. CORVANE plant und bewertet offline mit demselben Modell; es kennt die Stellung von Sonne, Mond und Ziel, aber nichts vom Wetter.</translation>
    </message>
    <message>
        <source>A one-to-nine scale of light pollution, 1 being the darkest. Coarser than an SQM reading and used only when none exists.</source>
        <translation>Eine Skala der Lichtverschmutzung von eins bis neun, 1 ist am dunkelsten. Gröber als ein SQM-Wert und nur verwendet, wenn keiner vorliegt.</translation>
    </message>
    <message>
        <source>H-alpha at 656 nm: the robust hydrogen line, the least affected by moonlight.</source>
        <translation>H-alpha bei 656 nm: die robuste Wasserstofflinie, am wenigsten vom Mondlicht beeinträchtigt.</translation>
    </message>
    <message>
        <source>O III at 500 nm. Blue enough that scattered moonlight hits it about three times as hard as H-alpha, so it is usually the limiting line.</source>
        <translation>O III bei 500 nm. So blau, dass gestreutes Mondlicht sie etwa dreimal so stark trifft wie H-alpha; meist ist sie daher die begrenzende Linie.</translation>
    </message>
    <message>
        <source>S II at 672 nm: the faintest of the three lines.</source>
        <translation>S II bei 672 nm: die schwächste der drei Linien.</translation>
    </message>
    <message>
        <source>H-beta at 486 nm: the bluest of the four lines, so the one scattered moonlight reaches hardest of all.</source>
        <translation>H-beta bei 486 nm: die blaueste der vier Linien und damit die, die gestreutes Mondlicht am stärksten trifft.</translation>
    </message>
    <message>
        <source>The broadband channel, measured against the width of the V band.</source>
        <translation>Der Breitbandkanal, gemessen an der Breite des V-Bands.</translation>
    </message>
</context>
</TS>
