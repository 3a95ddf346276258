<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>TargetFieldPanel</name>
    <message>
        <source>pixel size</source>
        <translation>der Pixelgröße</translation>
    </message>
    <message>
        <source>sensor width</source>
        <translation>der Sensorbreite</translation>
    </message>
    <message>
        <source>sensor height</source>
        <translation>der Sensorhöhe</translation>
    </message>
    <message>
        <source>{effective} mm   ({native} mm × {factor})</source>
        <translation>{effective} mm   ({native} mm × {factor})</translation>
    </message>
    <message>
        <source>{source} × setup</source>
        <translation>{source} × Setup</translation>
    </message>
    <message>
        <source>Sensor</source>
        <translation>Sensor</translation>
    </message>
    <message>
        <source>{width} × {height} px</source>
        <translation>{width} × {height} px</translation>
    </message>
    <message>
        <source>{sensor}, binned {binning}×{binning}</source>
        <translation>{sensor}, Binning {binning}×{binning}</translation>
    </message>
    <message>
        <source>Position angle</source>
        <translation>Positionswinkel</translation>
    </message>
    <message>
        <source>{angle}° planned east of north</source>
        <translation>{angle}° geplant, von Nord über Ost</translation>
    </message>
    <message>
        <source>FITS header · N.I.N.A. planned target (OBJCTROT)</source>
        <translation>FITS-Header · von N.I.N.A. geplantes Ziel (OBJCTROT)</translation>
    </message>
    <message>
        <source>{angle}° rotator reading</source>
        <translation>{angle}° Rotatorstellung</translation>
    </message>
    <message>
        <source>FITS header · rotator reading, not an angle on the sky</source>
        <translation>FITS-Header · Rotatorstellung, kein Winkel am Himmel</translation>
    </message>
    <message>
        <source>{angle}° east of north</source>
        <translation>{angle}° von Nord über Ost</translation>
    </message>
    <message>
        <source>by hand</source>
        <translation>von Hand</translation>
    </message>
    <message>
        <source>FITS header · plate solve</source>
        <translation>FITS-Header · Plate Solving</translation>
    </message>
    <message>
        <source>FITS header · CROTA2</source>
        <translation>FITS-Header · CROTA2</translation>
    </message>
    <message>
        <source>FITS header</source>
        <translation>FITS-Header</translation>
    </message>
    <message>
        <source>setup</source>
        <translation>Setup</translation>
    </message>
    <message>
        <source>computed from {sources}</source>
        <translation>berechnet aus {sources}</translation>
    </message>
    <message>
        <source>Field centre</source>
        <translation>Feldmitte</translation>
    </message>
    <message>
        <source>Field size</source>
        <translation>Feldgröße</translation>
    </message>
    <message>
        <source>Pixel scale</source>
        <translation>Abbildungsmaßstab</translation>
    </message>
    <message>
        <source>Focal length</source>
        <translation>Brennweite</translation>
    </message>
    <message>
        <source>Pixel size</source>
        <translation>Pixelgröße</translation>
    </message>
    <message>
        <source>FITS header · {frames}</source>
        <translation>FITS-Header · {frames}</translation>
    </message>
    <message>
        <source>{width} × {height}   (diagonal {diagonal})</source>
        <translation>{width} × {height}   (Diagonale {diagonal})</translation>
    </message>
    <message>
        <source>This project was shot with more than one setup ({names}), so no single sensor describes it and none was used.</source>
        <translation>Dieses Projekt wurde mit mehr als einem Setup aufgenommen ({names}); kein einzelner Sensor beschreibt es, daher wurde keiner verwendet.</translation>
    </message>
    <message>
        <source>No setup is assigned to these nights, so nothing but the header can contribute here.</source>
        <translation>Diesen Nächten ist kein Setup zugeordnet; hier kann nur der Header beitragen.</translation>
    </message>
    <message>
        <source>The setup “{name}” has no sensor specification yet. Sensor width, sensor height and pixel size are entered where the setup is edited.</source>
        <translation>Das Setup „{name}“ hat noch keine Sensorangaben. Sensorbreite, Sensorhöhe und Pixelgröße werden dort eingetragen, wo das Setup bearbeitet wird.</translation>
    </message>
    <message>
        <source>The header and the setup disagree about the {what}: {header} against {setup}. The header is used, because it describes the image that exists — a cropped readout looks exactly like this, and so does a setup assigned to the wrong nights.</source>
        <translation>Header und Setup sind sich bei {what} uneinig: {header} gegen {setup}. Der Header gilt, weil er das vorhandene Bild beschreibt – ein beschnittenes Auslesen sieht genau so aus, und ebenso ein Setup, das den falschen Nächten zugeordnet ist.</translation>
    </message>
    <message>
        <source>Dashed frames use N.I.N.A.&apos;s planned target angle. The actual image may be rotated differently; a plate solve or a stated position angle takes precedence.</source>
        <translation>Gestrichelte Rahmen verwenden den von N.I.N.A. geplanten Zielwinkel. Das tatsächliche Bild kann anders gedreht sein; ein Plate Solving oder ein angegebener Positionswinkel hat Vorrang.</translation>
    </message>
    <message>
        <source>The planned target angles differ by {spread}°; the preview uses their middle.</source>
        <translation>Die geplanten Zielwinkel unterscheiden sich um {spread}°; die Vorschau verwendet ihre Mitte.</translation>
    </message>
    <message>
        <source>The camera was not at one angle for the whole project: the frames differ by {spread}°, and the figure above is their middle. The faint outlines in the picture are the two extremes.</source>
        <translation>Die Kamera stand nicht im ganzen Projekt im selben Winkel: Die Aufnahmen unterscheiden sich um {spread}°, und der Wert oben ist ihre Mitte. Die blassen Umrisse im Bild sind die beiden Extreme.</translation>
    </message>
    <message>
        <source>Only a rotator reading is recorded. It is the position of a motor and says nothing about where north is, so the frame is drawn north up and objects near the corners are marked as depending on the rotation.</source>
        <translation>Es ist nur eine Rotatorstellung aufgezeichnet. Sie ist die Stellung eines Motors und sagt nichts darüber, wo Norden liegt; daher wird der Rahmen mit Norden oben gezeichnet, und Objekte nahe den Ecken sind als drehungsabhängig markiert.</translation>
    </message>
    <message>
        <source>No position angle is recorded, so the frame is drawn north up and objects near the corners are marked as depending on the rotation.</source>
        <translation>Es ist kein Positionswinkel aufgezeichnet; daher wird der Rahmen mit Norden oben gezeichnet, und Objekte nahe den Ecken sind als drehungsabhängig markiert.</translation>
    </message>
    <message>
        <source>The pointing wanders up to {scatter}′ across this project, so the centre above is a middle rather than one framing.</source>
        <translation>Die Ausrichtung wandert in diesem Projekt um bis zu {scatter}′; die Mitte oben ist daher ein Mittelwert und keine einzelne Bildausrichtung.</translation>
    </message>
    <message numerus="yes">
        <source>{source} · {frames} of %n lights</source>
        <translation>
            <numerusform>{source} · {frames} von %n Light</numerusform>
            <numerusform>{source} · {frames} von %n Lights</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>This project covers %n separate fields — listed on the right and numbered in the picture. Everything above describes the field with the most frames, not the project as a whole.</source>
        <translation>
            <numerusform>Dieses Projekt deckt %n getrenntes Feld ab – rechts aufgeführt und im Bild nummeriert. Alle Angaben oben beschreiben das Feld mit den meisten Aufnahmen, nicht das Projekt als Ganzes.</numerusform>
            <numerusform>Dieses Projekt deckt %n getrennte Felder ab – rechts aufgeführt und im Bild nummeriert. Alle Angaben oben beschreiben das Feld mit den meisten Aufnahmen, nicht das Projekt als Ganzes.</numerusform>
        </translation>
    </message>
    <message>
        <source>Field</source>
        <translation>Feld</translation>
    </message>
    <message>
        <source>Panel</source>
        <translation>Panel</translation>
    </message>
    <message>
        <source>Period</source>
        <translation>Zeitraum</translation>
    </message>
    <message>
        <source>Nights</source>
        <translation>Nächte</translation>
    </message>
    <message>
        <source>Lights</source>
        <translation>Lights</translation>
    </message>
    <message>
        <source>From centre</source>
        <translation>Von der Mitte</translation>
    </message>
    <message>
        <source>Object</source>
        <translation>Objekt</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Mag</source>
        <translation>Mag</translation>
    </message>
    <message>
        <source>Target and image field</source>
        <translation>Ziel und Bildfeld</translation>
    </message>
    <message>
        <source>State by hand…</source>
        <translation>Von Hand angeben…</translation>
    </message>
    <message>
        <source>Values come only from the FITS header, the assigned setup or your manual entries. Their source is shown beside them; unavailable information remains blank.</source>
        <translation>Werte stammen nur aus dem FITS-Header, dem zugeordneten Setup oder Ihren Angaben von Hand. Ihre Quelle steht daneben; fehlende Angaben bleiben leer.</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Framing details</source>
        <translation>Angaben zum Bildfeld</translation>
    </message>
    <message>
        <source>Image fields</source>
        <translation>Bildfelder</translation>
    </message>
    <message>
        <source>This project covers more than one piece of sky. Each field is drawn and numbered in the picture above; the framing figures beside this describe the one with the most frames.</source>
        <translation>Dieses Projekt deckt mehr als ein Himmelsstück ab. Jedes Feld ist im Bild oben gezeichnet und nummeriert; die Angaben daneben beschreiben das Feld mit den meisten Aufnahmen.</translation>
    </message>
    <message>
        <source>This project covers one field.</source>
        <translation>Dieses Projekt deckt ein Feld ab.</translation>
    </message>
    <message>
        <source>Objects in the field</source>
        <translation>Objekte im Feld</translation>
    </message>
    <message>
        <source>Clear a tick to leave that ring out of the picture, and select a row to find it in the sky.</source>
        <translation>Entfernen Sie ein Häkchen, um den Ring im Bild auszublenden, und wählen Sie eine Zeile, um das Objekt am Himmel zu finden.</translation>
    </message>
    <message>
        <source>No project is open.</source>
        <translation>Kein Projekt geöffnet.</translation>
    </message>
    <message>
        <source>Without a field there is nothing to look inside.</source>
        <translation>Ohne Bildfeld gibt es nichts, worin man suchen könnte.</translation>
    </message>
    <message>
        <source>No catalogue object falls inside any of these fields.</source>
        <translation>Kein Katalogobjekt liegt in einem dieser Felder.</translation>
    </message>
    <message>
        <source>No catalogue object falls inside this field.</source>
        <translation>Kein Katalogobjekt liegt in diesem Feld.</translation>
    </message>
    <message>
        <source>Aladin / CDS · DSS2 colour</source>
        <translation>Aladin / CDS · DSS2 farbig</translation>
    </message>
    <message>
        <source>Online sky survey · loaded when this tab opens</source>
        <translation>Online-Himmelsdurchmusterung · wird beim Öffnen dieses Reiters geladen</translation>
    </message>
</context>
</TS>
