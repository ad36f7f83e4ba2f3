program Drawing;

uses
  Forms,
  Shapes in 'Shapes.pas',
  MainForm in 'MainForm.pas' {FormMain},
  Geo.Points in 'geo\Geo.Points.pas';

{$R *.res}

begin
  Application.Initialize;
  Application.Run;
end.
