<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>NightReviewPanel</name>
    <message>
        <source>Analysis unavailable</source>
        <translation>Analyse nicht möglich</translation>
    </message>
    <message>
        <source>Complete the missing night inputs before running TALIX.</source>
        <translation>Ergänzen Sie die fehlenden Angaben zur Nacht, bevor TALIX läuft.</translation>
    </message>
    <message>
        <source>No light frames</source>
        <translation>Keine Lights</translation>
    </message>
    <message>
        <source>There are no captured light frames to assess in this night.</source>
        <translation>In dieser Nacht gibt es keine aufgenommenen Lights zu bewerten.</translation>
    </message>
    <message>
        <source>Analysis pending</source>
        <translation>Analyse ausstehend</translation>
    </message>
    <message numerus="yes">
        <source>%n captured subframes have no TALIX verdict yet.</source>
        <translation>
            <numerusform>%n aufgenommenes Einzelbild hat noch kein TALIX-Urteil.</numerusform>
            <numerusform>%n aufgenommene Einzelbilder haben noch kein TALIX-Urteil.</numerusform>
        </translation>
    </message>
    <message>
        <source>Assess night</source>
        <translation>Nacht bewerten</translation>
    </message>
    <message>
        <source>Analysis incomplete</source>
        <translation>Analyse unvollständig</translation>
    </message>
    <message numerus="yes">
        <source>%n of {total} subframes have a stored verdict.</source>
        <translation>
            <numerusform>%n von {total} Einzelbildern hat ein gespeichertes Urteil.</numerusform>
            <numerusform>%n von {total} Einzelbildern haben ein gespeichertes Urteil.</numerusform>
        </translation>
    </message>
    <message>
        <source>Complete analysis</source>
        <translation>Analyse vervollständigen</translation>
    </message>
    <message>
        <source>Analysis complete</source>
        <translation>Analyse abgeschlossen</translation>
    </message>
    <message numerus="yes">
        <source>All %n captured subframes have a stored verdict.</source>
        <translation>
            <numerusform>%n aufgenommenes Einzelbild hat ein gespeichertes Urteil.</numerusform>
            <numerusform>Alle %n aufgenommenen Einzelbilder haben ein gespeichertes Urteil.</numerusform>
        </translation>
    </message>
    <message>
        <source>Assess again</source>
        <translation>Erneut bewerten</translation>
    </message>
    <message>
        <source>Analysis running…</source>
        <translation>Analyse läuft…</translation>
    </message>
    <message>
        <source>TALIX is evaluating this night's captured subframes.</source>
        <translation>TALIX bewertet die aufgenommenen Einzelbilder dieser Nacht.</translation>
    </message>
    <message>
        <source>Please wait…</source>
        <translation>Bitte warten…</translation>
    </message>
    <message>
        <source>Unassigned target</source>
        <translation>Nicht zugeordnetes Ziel</translation>
    </message>
    <message>
        <source>{target} · {night}</source>
        <translation>{target} · {night}</translation>
    </message>
    <message>
        <source>This night cannot be modelled: {reason}.</source>
        <translation>Diese Nacht lässt sich nicht modellieren: {reason}.</translation>
    </message>
    <message>
        <source>missing inputs</source>
        <translation>fehlende Angaben</translation>
    </message>
    <message>
        <source>{site} · windows and subframes share the same time axis</source>
        <translation>{site} · Fenster und Einzelbilder teilen dieselbe Zeitachse</translation>
    </message>
    <message>
        <source>Unknown site</source>
        <translation>Unbekannter Standort</translation>
    </message>
    <message>
        <source>profile {profile}</source>
        <translation>Profil {profile}</translation>
    </message>
    <message>
        <source>Pending</source>
        <translation>Ausstehend</translation>
    </message>
    <message>
        <source>Available after analysis</source>
        <translation>Nach der Analyse verfügbar</translation>
    </message>
    <message numerus="yes">
        <source>{assessed} of %n subs</source>
        <translation>
            <numerusform>{assessed} von %n Einzelbild</numerusform>
            <numerusform>{assessed} von %n Einzelbildern</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n subs · {duration} · preliminary</source>
        <translation>
            <numerusform>%n Einzelbild · {duration} · vorläufig</numerusform>
            <numerusform>%n Einzelbilder · {duration} · vorläufig</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n subs · {duration}</source>
        <translation>
            <numerusform>%n Einzelbild · {duration}</numerusform>
            <numerusform>%n Einzelbilder · {duration}</numerusform>
        </translation>
    </message>
    <message>
        <source>Astronomical night</source>
        <translation>Astronomische Nacht</translation>
    </message>
    <message>
        <source>Captured</source>
        <translation>Aufgenommen</translation>
    </message>
    <message>
        <source>Assessed</source>
        <translation>Bewertet</translation>
    </message>
    <message>
        <source>Ready for stacking</source>
        <translation>Bereit zum Stacken</translation>
    </message>
    <message>
        <source>measured sky</source>
        <translation>gemessener Himmel</translation>
    </message>
    <message>
        <source>modelled sky</source>
        <translation>modellierter Himmel</translation>
    </message>
    <message>
        <source>manual decision</source>
        <translation>Entscheidung von Hand</translation>
    </message>
    <message>
        <source>automatic TALIX verdict</source>
        <translation>automatisches TALIX-Urteil</translation>
    </message>
    <message>
        <source>mixed evidence</source>
        <translation>gemischte Grundlage</translation>
    </message>
    <message>
        <source>not assessed</source>
        <translation>nicht bewertet</translation>
    </message>
    <message>
        <source>No suitable window</source>
        <translation>Kein geeignetes Fenster</translation>
    </message>
    <message>
        <source>inactive</source>
        <translation>inaktiv</translation>
    </message>
    <message>
        <source>restricted</source>
        <translation>eingeschränkt</translation>
    </message>
    <message>
        <source>manual</source>
        <translation>manuell</translation>
    </message>
    <message>
        <source>TALIX</source>
        <translation>TALIX</translation>
    </message>
    <message>
        <source>{filter} · {band} nm</source>
        <translation>{filter} · {band} nm</translation>
    </message>
    <message>
        <source>{inside} min inside · {outside} min outside</source>
        <translation>{inside} min innerhalb · {outside} min außerhalb</translation>
    </message>
    <message numerus="yes">
        <source>{usable} of %n assessed subframes suitable for this line</source>
        <translation>
            <numerusform>{usable} von %n bewerteten Einzelbild für diese Linie geeignet</numerusform>
            <numerusform>{usable} von %n bewerteten Einzelbildern für diese Linie geeignet</numerusform>
        </translation>
    </message>
    <message>
        <source>Not classified in this profile</source>
        <translation>In diesem Profil nicht klassifiziert</translation>
    </message>
    <message numerus="yes">
        <source>Analysis pending · %n captured subs</source>
        <translation>
            <numerusform>Analyse ausstehend · %n aufgenommenes Einzelbild</numerusform>
            <numerusform>Analyse ausstehend · %n aufgenommene Einzelbilder</numerusform>
        </translation>
    </message>
    <message>
        <source>{usable}/{assessed} suitable · {pending} pending</source>
        <translation>{usable}/{assessed} geeignet · {pending} ausstehend</translation>
    </message>
    <message>
        <source>{usable}/{total} suitable · {source}</source>
        <translation>{usable}/{total} geeignet · {source}</translation>
    </message>
    <message>
        <source>No quality verdicts are stored yet. The coloured bars show modelled windows and the white track shows captured subframes. This view never moves files.</source>
        <translation>Es sind noch keine Qualitätsurteile gespeichert. Die farbigen Balken zeigen modellierte Fenster, die weiße Spur zeigt aufgenommene Einzelbilder. Diese Ansicht verschiebt nie Dateien.</translation>
    </message>
    <message>
        <source>Stored verdicts include measured sky values.</source>
        <translation>Gespeicherte Urteile enthalten gemessene Himmelswerte.</translation>
    </message>
    <message>
        <source>Stored verdicts use the modelled sky where available.</source>
        <translation>Gespeicherte Urteile verwenden, wo vorhanden, den modellierten Himmel.</translation>
    </message>
    <message numerus="yes">
        <source>The result is preliminary because %n subframes are still pending.</source>
        <translation>
            <numerusform>Das Ergebnis ist vorläufig, weil noch %n Einzelbild aussteht.</numerusform>
            <numerusform>Das Ergebnis ist vorläufig, weil noch %n Einzelbilder ausstehen.</numerusform>
        </translation>
    </message>
    <message>
        <source>Suitability stays stored per filter line, ready for a later explicit stacking file plan. This view never moves files.</source>
        <translation>Die Eignung bleibt je Filterlinie gespeichert, bereit für einen späteren ausdrücklichen Stacking-Dateiplan. Diese Ansicht verschiebt nie Dateien.</translation>
    </message>
    <message>
        <source>{time} · {duration} s · {filter}</source>
        <translation>{time} · {duration} s · {filter}</translation>
    </message>
    <message>
        <source>Unknown filter</source>
        <translation>Unbekannter Filter</translation>
    </message>
    <message>
        <source>Gain {value}</source>
        <translation>Gain {value}</translation>
    </message>
    <message>
        <source>Sensor {value} {unit}</source>
        <translation>Sensor {value} {unit}</translation>
    </message>
    <message>
        <source>No pixel measurements stored. Image measurement is not available in this workflow.</source>
        <translation>Keine Pixelmessungen gespeichert. Bildmessung ist in diesem Ablauf nicht verfügbar.</translation>
    </message>
    <message>
        <source>Background {background} · noise {noise}</source>
        <translation>Hintergrund {background} · Rauschen {noise}</translation>
    </message>
    <message>
        <source>Clipped {clipped}%</source>
        <translation>Abgeschnitten {clipped}%</translation>
    </message>
    <message>
        <source>deviation {score}σ</source>
        <translation>Abweichung {score}σ</translation>
    </message>
    <message>
        <source>No reason stored</source>
        <translation>Kein Grund gespeichert</translation>
    </message>
    <message>
        <source>{line}: not classified</source>
        <translation>{line}: nicht klassifiziert</translation>
    </message>
    <message>
        <source>This signal is inactive in the current night profile.</source>
        <translation>Dieses Signal ist im aktuellen Nachtprofil inaktiv.</translation>
    </message>
    <message>
        <source>TALIX has not stored a verdict for this subframe yet.</source>
        <translation>TALIX hat für dieses Einzelbild noch kein Urteil gespeichert.</translation>
    </message>
    <message>
        <source>{line}: suitable · {source}</source>
        <translation>{line}: geeignet · {source}</translation>
    </message>
    <message>
        <source>{line}: excluded · {source}</source>
        <translation>{line}: ausgeschlossen · {source}</translation>
    </message>
    <message>
        <source>overall suitable</source>
        <translation>insgesamt geeignet</translation>
    </message>
    <message>
        <source>overall excluded</source>
        <translation>insgesamt ausgeschlossen</translation>
    </message>
    <message>
        <source>Reason: {reason}</source>
        <translation>Grund: {reason}</translation>
    </message>
    <message>
        <source>TALIX NIGHT REVIEW</source>
        <translation>TALIX-NACHTRÜCKBLICK</translation>
    </message>
    <message>
        <source>Configure analysis…</source>
        <translation>Analyse einrichten…</translation>
    </message>
    <message>
        <source>Windows by filter line</source>
        <translation>Fenster je Filterlinie</translation>
    </message>
    <message>
        <source>Night context and recorded exposures</source>
        <translation>Nachtverlauf und aufgenommene Belichtungen</translation>
    </message>
    <message>
        <source>SELECTED SUBFRAME</source>
        <translation>AUSGEWÄHLTES EINZELBILD</translation>
    </message>
    <message>
        <source>Close subframe details</source>
        <translation>Details zum Einzelbild schließen</translation>
    </message>
    <message>
        <source>CAPTURE</source>
        <translation>AUFNAHME</translation>
    </message>
    <message>
        <source>PIXEL QUALITY</source>
        <translation>PIXELQUALITÄT</translation>
    </message>
    <message>
        <source>TALIX VERDICT</source>
        <translation>TALIX-URTEIL</translation>
    </message>
    <message>
        <source>No filter-line windows available.</source>
        <translation>Keine Filterlinien-Fenster verfügbar.</translation>
    </message>
    <message>
        <source>Select an observing night</source>
        <translation>Beobachtungsnacht auswählen</translation>
    </message>
    <message>
        <source>Modelled windows and actual subframes will be compared here.</source>
        <translation>Hier werden modellierte Fenster und tatsächliche Einzelbilder verglichen.</translation>
    </message>
    <message>
        <source>{excess} mag brighter than modelled</source>
        <translation>{excess} mag heller als modelliert</translation>
    </message>
    <message>
        <source>{excess} mag darker than modelled</source>
        <translation>{excess} mag dunkler als modelliert</translation>
    </message>
    <message>
        <source>Measured sky {excess} mag brighter than modelled</source>
        <translation>Gemessener Himmel {excess} mag heller als modelliert</translation>
    </message>
    <message>
        <source>Measured sky {excess} mag darker than modelled</source>
        <translation>Gemessener Himmel {excess} mag dunkler als modelliert</translation>
    </message>
    <message numerus="yes">
        <source>{line} ({filter}): measured {measured} · model {model} mag/arcsec² over %n subframes</source>
        <translation>
            <numerusform>{line} ({filter}): gemessen {measured} · Modell {model} mag/arcsec² über %n Einzelbild</numerusform>
            <numerusform>{line} ({filter}): gemessen {measured} · Modell {model} mag/arcsec² über %n Einzelbilder</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n measured subframes have no measured sky</source>
        <translation>
            <numerusform>%n vermessenes Einzelbild hat keinen gemessenen Himmel</numerusform>
            <numerusform>%n vermessene Einzelbilder haben keinen gemessenen Himmel</numerusform>
        </translation>
    </message>
    <message>
        <source>Filters not described</source>
        <translation>Filter nicht beschrieben</translation>
    </message>
    <message>
        <source>Describe filters…</source>
        <translation>Filter beschreiben…</translation>
    </message>
    <message>
        <source>TALIX judges each subframe by the pass bands of its filter. The subframes still waiting were taken through filters that are not described yet ({filters}). Describe them on the Equipment page, then assess the night.</source>
        <translation>TALIX beurteilt jedes Einzelbild nach den Durchlassbereichen seines Filters. Die noch wartenden Einzelbilder wurden mit Filtern gemacht, die noch nicht beschrieben sind ({filters}). Beschreiben Sie diese auf der Seite „Ausrüstung“ und bewerten Sie dann die Nacht.</translation>
    </message>
</context>
</TS>
