unit uCustomers;

interface

uses
  Classes;

type
  TCustomer = class
  private
    FName: string;
    FCity: string;
  public
    constructor Create(const AName, ACity: string);
    function DisplayName: string;
    property Name: string read FName;
    property City: string read FCity;
  end;

  TCustomerList = class
  private
    FItems: TList;
    function GetCustomer(Index: Integer): TCustomer;
    function GetCount: Integer;
  public
    constructor Create;
    destructor Destroy; override;
    function Add(const AName, ACity: string): TCustomer;
    property Count: Integer read GetCount;
    property Customers[Index: Integer]: TCustomer read GetCustomer; default;
  end;

implementation

uses
  SysUtils, Demo.Strings;

constructor TCustomer.Create(const AName, ACity: string);
begin
  inherited Create;
  FName := AName;
  FCity := ACity;
end;

function TCustomer.DisplayName: string;
begin
  Result := Format('%s (%s, %s)', [FName, Initials(FName), FCity]);
end;

constructor TCustomerList.Create;
begin
  inherited Create;
  FItems := TList.Create;
end;

destructor TCustomerList.Destroy;
var
  I: Integer;
begin
  for I := 0 to FItems.Count - 1 do
    TObject(FItems[I]).Free;
  FItems.Free;
  inherited Destroy;
end;

function TCustomerList.Add(const AName, ACity: string): TCustomer;
begin
  Result := TCustomer.Create(AName, ACity);
  FItems.Add(Result);
end;

function TCustomerList.GetCount: Integer;
begin
  Result := FItems.Count;
end;

function TCustomerList.GetCustomer(Index: Integer): TCustomer;
begin
  Result := TCustomer(FItems[Index]);
end;

end.
