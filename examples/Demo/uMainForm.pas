unit uMainForm;

{ The order summary window. Built with Free Pascal the program runs in a console
  and the same summary is written to standard output instead. }

interface

uses
  Classes, SysUtils{$IFNDEF FPC}, Controls, Forms, StdCtrls{$ENDIF};

type
{$IFDEF FPC}
  TForm = class(TComponent);
{$ENDIF}

  TfrmMain = class(TForm)
{$IFNDEF FPC}
    memSummary: TMemo;
    btnClose: TButton;
    procedure btnCloseClick(Sender: TObject);
{$ENDIF}
  private
    FLines: TStringList;
  public
    constructor Create(AOwner: TComponent); override;
    destructor Destroy; override;
    procedure AddSummaryLine(const Text: string);
    procedure ShowSummary;
  end;

var
  frmMain: TfrmMain;

implementation

{$IFNDEF FPC}
{$R *.dfm}
{$ENDIF}

constructor TfrmMain.Create(AOwner: TComponent);
begin
  inherited Create(AOwner);
  FLines := TStringList.Create;
end;

destructor TfrmMain.Destroy;
begin
  FLines.Free;
  inherited Destroy;
end;

procedure TfrmMain.AddSummaryLine(const Text: string);
begin
  FLines.Add(Text);
end;

procedure TfrmMain.ShowSummary;
{$IFDEF FPC}
var
  I: Integer;
begin
  for I := 0 to FLines.Count - 1 do
    Writeln(FLines[I]);
end;
{$ELSE}
begin
  memSummary.Lines.Assign(FLines);
  ShowModal;
end;

procedure TfrmMain.btnCloseClick(Sender: TObject);
begin
  Close;
end;
{$ENDIF}

end.
